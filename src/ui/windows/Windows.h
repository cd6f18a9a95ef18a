#pragma once
// The program's four windows, created in this order at start and destroyed in reverse.
// Each reference is set before its window's own creation work begins.

class TForm1;
class TAboutBox;
class TJump;
class TEnq;

extern TForm1 *Form1;
extern TAboutBox *AboutBox;
extern TJump *Jump;
extern TEnq *Enq;

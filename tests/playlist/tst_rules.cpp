/*
 * Checks the playlist's text and row rules without a window: plain functions that take text or
 * rows and return a result, then the TextList model and the TypeAhead object, which keep state
 * between calls. The function checks and the type-ahead check are table driven: a _data slot fills
 * named rows, and Qt Test runs the slot of the same name once per row, fetching columns by name.
 * The type-ahead check replays a timed series of keys on one object, and the two TextList checks
 * are single scripts whose later expectations build on the earlier calls.
 */
#include "errors.h"
#include "rules.h"
#include "textlist.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

// Qt Test finds the slots by name through the meta-object, so a table slot must be called exactly
// like its check plus _data. Column names and types must also agree between the two, because
// QFETCH looks them up at run time.
class TestRules : public QObject {
    Q_OBJECT
private slots:
    void titleFromPath_data();
    void titleFromPath();
    void selectionAfterRemove_data();
    void selectionAfterRemove();
    void findTitle_data();
    void findTitle();
    void upcaseitem_data();
    void upcaseitem();
    void filterTitles_data();
    void filterTitles();
    void typeAhead_data();
    void typeAhead();
    void withFullStop_data();
    void withFullStop();
    void textListIndexError();
    void textListSignals();
};

void TestRules::titleFromPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::newRow("no separator") << "Song.mp3" << "Song.mp3";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("trailing separator") << "/music/dir/" << "";
    QTest::newRow("dot in folder") << "/a.b/c" << "c";
#ifdef Q_OS_WIN
    QTest::newRow("absolute") << "D:\\Music\\Song.mp3" << "Song.mp3";
    QTest::newRow("slash is no separator") << "D:/Music/Song.mp3" << "/Music/Song.mp3";
    // The colon ends the drive part here, which is also why the row above keeps everything after
    // "D:".
    QTest::newRow("drive only") << "D:Song.mp3" << "Song.mp3";
#else
    QTest::newRow("absolute") << "/home/ana/Music/Song.mp3" << "Song.mp3";
    QTest::newRow("backslash is no separator") << "D:\\Music\\Song.mp3" << "D:\\Music\\Song.mp3";
    QTest::newRow("colon is no separator") << "/m/a:b.mp3" << "a:b.mp3";
#endif
}

void TestRules::titleFromPath()
{
    QFETCH(QString, path);
    QFETCH(QString, title);
    // The :: reaches the free function. Without it the name would find this slot, which takes no
    // arguments, and the call would not compile. The same holds in the other slots that share a
    // name with the function they check.
    QCOMPARE(::titleFromPath(path), title);
}

// The expected values equal the smaller of removed and countAfter - 1. Removing row 2 and leaving
// 2 rows gives min(2, 1) = 1; an emptied list gives min(0, -1) = -1, which means no selection.
void TestRules::selectionAfterRemove_data()
{
    QTest::addColumn<int>("removed");
    QTest::addColumn<int>("countAfter");
    QTest::addColumn<int>("selection");
    QTest::newRow("middle of a,b,c: c moves up") << 1 << 2 << 1;
    QTest::newRow("first row") << 0 << 2 << 0;
    QTest::newRow("last row: new last row") << 2 << 2 << 1;
    QTest::newRow("only row") << 0 << 0 << -1;
    QTest::newRow("nothing selected") << -1 << 3 << -1;
    QTest::newRow("nothing selected, empty") << -1 << 0 << -1;
}

void TestRules::selectionAfterRemove()
{
    QFETCH(int, removed);
    QFETCH(int, countAfter);
    QFETCH(int, selection);
    QCOMPARE(::selectionAfterRemove(removed, countAfter), selection);
}

void TestRules::findTitle_data()
{
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("row");
    // Rows 1 and 3 differ only in case, so a search that ignores case has two candidates and must
    // settle on the upper one.
    const QStringList titles{"Intro", "Song.mp3", "Café", "song.MP3", "Şarkı"};
    QTest::newRow("exact") << titles << "Intro" << 0;
    QTest::newRow("duplicate gives the upper row") << titles << "song.mp3" << 1;
    QTest::newRow("case differs") << titles << "INTRO" << 0;
    QTest::newRow("accented letter, other case") << titles << "CAFÉ" << 2;
    QTest::newRow("non-latin case") << titles << "şarkı" << 4;
    QTest::newRow("prefix is not a match") << titles << "Song" << -1;
    QTest::newRow("no match") << titles << "Outro" << -1;
    QTest::newRow("empty playlist") << QStringList() << "Intro" << -1;
    // Empty text is an ordinary title to look for: it skips "a" and matches the empty row 1.
    // filterTitles treats empty text differently and finds nothing.
    QTest::newRow("empty title") << QStringList{"a", ""} << "" << 1;
}

void TestRules::findTitle()
{
    QFETCH(QStringList, titles);
    QFETCH(QString, text);
    QFETCH(int, row);
    QCOMPARE(::findTitle(titles, text), row);
}

// Only a to z may change. Accented and non-Latin letters stay as they are, unlike in findTitle,
// where "CAFÉ" matches "Café".
void TestRules::upcaseitem_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("upper");
    QTest::newRow("a to z") << "abcdefghijklmnopqrstuvwxyz" << "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    QTest::newRow("mixed") << "Ab1-z! x" << "AB1-Z! X";
    // These characters sit directly outside a-z and A-Z. A range one too wide would turn ` (0x60)
    // into @ (0x40), or { (0x7B) into [ (0x5B).
    QTest::newRow("neighbours of a and z") << "`{@[" << "`{@[";
    QTest::newRow("accented and non-latin kept") << "şéàßıα" << "şéàßıα";
    QTest::newRow("capitals kept") << "ÉŞ" << "ÉŞ";
    QTest::newRow("empty") << "" << "";
}

void TestRules::upcaseitem()
{
    QFETCH(QString, text);
    QFETCH(QString, upper);
    QCOMPARE(::upcaseitem(text), upper);
}

// Expects the titles that contain the text anywhere, in playlist order, with case ignored for a to
// z only.
void TestRules::filterTitles_data()
{
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("found");
    const QStringList mix{"Abba - Song", "cab", "xyz", "ABC", "aB", "a b"};
    QTest::newRow("ab") << mix << "ab" << QStringList{"Abba - Song", "cab", "ABC", "aB"};
    QTest::newRow("AB") << mix << "AB" << QStringList{"Abba - Song", "cab", "ABC", "aB"};
    QTest::newRow("aB") << mix << "aB" << QStringList{"Abba - Song", "cab", "ABC", "aB"};
    const QStringList accents{"café", "CAFÉ", "şoapte", "Şoapte"};
    QTest::newRow("lower accented matches itself only") << accents << "é" << QStringList{"café"};
    QTest::newRow("capital accented matches itself only") << accents << "CAFÉ" << QStringList{"CAFÉ"};
    QTest::newRow("s cedilla") << accents << "ş" << QStringList{"şoapte"};
    // U+212A lower-cases to a plain k under Unicode rules, so a general case-insensitive search
    // would wrongly return both rows.
    QTest::newRow("kelvin sign is not k") << QStringList{"\u212A", "k"} << "K" << QStringList{"k"};
    QTest::newRow("one space") << QStringList{"a b", "ab", " lead", "trail "} << " "
                               << QStringList{"a b", " lead", "trail "};
    QTest::newRow("longer than the title") << QStringList{"ab", "abcd"} << "abc" << QStringList{"abcd"};
    QTest::newRow("at the end") << QStringList{"xxabc", "abx"} << "bc" << QStringList{"xxabc"};
    QTest::newRow("whole title") << QStringList{"Song"} << "song" << QStringList{"Song"};
    // The try at position 0 matches "aa" and then fails on the third letter. The search has to go
    // on from position 1, not past the letters already compared.
    QTest::newRow("partial then full") << QStringList{"aaab"} << "aab" << QStringList{"aaab"};
    // Long titles: the first character is looked for eight at a time, the rest one by one.
    const QString longTitle = u"0123456789abcdefghijKLMNOPqrstuvwxyz"_s;
    QTest::newRow("long, in the first block") << QStringList{longTitle} << "234" << QStringList{longTitle};
    // The 7 is at index 7, the last place of the first eight, so the rest of the match lies in the
    // next eight.
    QTest::newRow("long, across blocks") << QStringList{longTitle} << "789AB" << QStringList{longTitle};
    // The title has 36 characters, so four blocks of eight end at index 31 and the x at 33 is
    // found only by the search of the remainder.
    QTest::newRow("long, in the tail") << QStringList{longTitle} << "XyZ" << QStringList{longTitle};
    // Only three characters are left from the x on, so a four-character text cannot fit there and
    // the comparison must not run past the end.
    QTest::newRow("long, almost") << QStringList{longTitle} << "xyz!" << QStringList();
    QTest::newRow("long, accented") << QStringList{u"aaaaaaaaaaaaaaaa é"_s, u"aaaaaaaaaaaaaaaa É"_s} << "é"
                                    << QStringList{u"aaaaaaaaaaaaaaaa é"_s};
    // Each pair, { and [, ~ and ^, ` and @, differs only in the bit 0x20 that separates small from
    // capital letters. Ignoring that bit for non-letters would return both rows.
    QTest::newRow("bit 5 neighbours are no letters") << QStringList{u"xxxxxxxx{~`"_s, u"xxxxxxxx[^@"_s} << "[^@"
                                                     << QStringList{u"xxxxxxxx[^@"_s};
    QTest::newRow("duplicates, once per row") << QStringList{"x song", "y", "x song"} << "SONG"
                                              << QStringList{"x song", "x song"};
    QTest::newRow("empty playlist") << QStringList() << "a" << QStringList();
    // Long playlists are scanned in runs of rows side by side: the finds keep playlist order,
    // the first and last rows and every run's edges included.
    QStringList many, manyFound;
    // Row 0 and row 300000 are both hits, as both are divisible by 3, so the two ends of the list
    // are covered. "row" titles do not contain "hit".
    for (int i = 0; i < 300001; ++i) {
        const bool hit = i % 3 != 1; // two rows in three: a row lost or doubled at any edge shows
        many.append(hit ? QStringLiteral("hit %1").arg(i) : QStringLiteral("row %1").arg(i));
        if (hit)
            manyFound.append(many.last());
    }
    QTest::newRow("300 001 rows") << many << "HIT" << manyFound;
    // Empty text finds no rows at all, not even the empty title.
    QTest::newRow("empty text") << QStringList{"a", ""} << "" << QStringList();
}

void TestRules::filterTitles()
{
    QFETCH(QStringList, titles);
    QFETCH(QString, text);
    QFETCH(QStringList, found);
    QCOMPARE(::filterTitles(titles, text), found);
}

void TestRules::typeAhead_data()
{
    // Each step is "<char>@<ms>"; '<' stands for Backspace. The row after every step becomes
    // the current row of the next.
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<int>("start");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QList<int>>("rows");
    const QStringList titles{"Beta", "alpha", "About", "abba", "Zed"};
    QTest::newRow("a then b quickly") << titles << -1 << QStringList{"a@0", "b@100"} << QList<int>{1, 2};
    // A gap of 499 ms still extends the prefix to "ab" and gives About. At 500 ms, in the next
    // row, the prefix starts again as "b" and gives Beta.
    QTest::newRow("b just before the restart") << titles << -1 << QStringList{"a@0", "b@499"}
                                               << QList<int>{1, 2};
    QTest::newRow("b after 500 ms") << titles << -1 << QStringList{"a@0", "b@500"} << QList<int>{1, 0};
    // The last b comes 800 ms after the a but only 400 ms after the previous key, so the prefix
    // grows to "abb" and reaches abba.
    QTest::newRow("restart measured from the last character")
        << titles << -1 << QStringList{"a@0", "b@400", "b@800"} << QList<int>{1, 2, 3};
    QTest::newRow("upper-case typed") << titles << -1 << QStringList{"A@0", "L@10"} << QList<int>{1, 1};
    QTest::newRow("no match keeps the selection") << titles << 4 << QStringList{"q@0"} << QList<int>{4};
    QTest::newRow("longer prefix without match keeps")
        << titles << -1 << QStringList{"a@0", "x@100"} << QList<int>{1, 1};
    // Going back from "abb" to "ab" moves from row 3 up to row 2, although row 3 also fits: the
    // first match from the top wins, wherever the current row is.
    QTest::newRow("backspace shortens, then empty gives row 0")
        << titles << -1 << QStringList{"a@0", "b@100", "b@200", "<@300", "<@400", "<@500"}
        << QList<int>{1, 2, 3, 2, 1, 0};
    // Backspace never restarts the prefix, even 600 ms after the last key, and it counts as a key
    // for the timing: the b at 900 is 200 ms after it and makes "ab".
    QTest::newRow("backspace after a pause shortens, typing goes on from there")
        << titles << -1 << QStringList{"a@0", "b@100", "<@700", "b@900"} << QList<int>{1, 2, 1, 2};
    QTest::newRow("typing after a pause past the backspace starts afresh")
        << titles << -1 << QStringList{"a@0", "b@100", "<@700", "b@1200"} << QList<int>{1, 2, 1, 0};
    // An empty prefix selects row 0 only if there is one; with no titles the row stays -1.
    QTest::newRow("backspace on an empty list") << QStringList() << -1 << QStringList{"a@0", "<@10"}
                                                << QList<int>{-1, -1};
}

void TestRules::typeAhead()
{
    QFETCH(QStringList, titles);
    QFETCH(int, start);
    QFETCH(QStringList, steps);
    QFETCH(QList<int>, rows);
    // One object serves all steps of a table row, since prefix and time of the last key carry
    // over. Each table row starts with a new one.
    TypeAhead typeAhead;
    int current = start;
    for (qsizetype i = 0; i < steps.size(); ++i) {
        // "b@499" gives the character b at index 0 and, after skipping the @, the time 499.
        const QChar ch = steps.at(i).at(0);
        const qint64 ms = steps.at(i).mid(2).toLongLong();
        current = ch == QLatin1Char('<') ? typeAhead.backspace(titles, current, ms)
                                         : typeAhead.typed(titles, ch, current, ms);
        QVERIFY2(current == rows.at(i),
                 qPrintable(QStringLiteral("step %1 (%2): row %3, prefix \"%4\"")
                                .arg(i).arg(steps.at(i)).arg(current).arg(typeAhead.prefix())));
    }
}

void TestRules::withFullStop_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << "File not found" << "File not found.";
    QTest::newRow("full stop") << "Done." << "Done.";
    // The last character decides: a stop is added only if it sorts after the stop. ")" is 0x29 and
    // "." is 0x2E, so this text stays; "/" is 0x2F, so the next row gains one.
    QTest::newRow("sorts before the stop") << "List index out of bounds (3)" << "List index out of bounds (3)";
    QTest::newRow("slash sorts after") << "a/" << "a/.";
    QTest::newRow("empty") << "" << "";
}

void TestRules::withFullStop()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(::withFullStop(message), shown);
}

void TestRules::textListIndexError()
{
    TextList list;
    list.append(QStringList{"a", "b"});
    QCOMPARE(list.at(1), QStringLiteral("b"));
    // With two rows, -1 and 2 are the nearest invalid indexes on either side.
    for (int row : {-1, 2}) {
        try {
            list.at(row);
            // Reached only if at() returned normally; a thrown ListIndexError skips it and is
            // checked below.
            QFAIL("no ListIndexError");
        } catch (const ListIndexError &e) {
            QCOMPARE(e.index(), row);
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("List index out of bounds (%1)").arg(row));
        }
    }
}

void TestRules::textListSignals()
{
    TextList list;
    // The spies must exist before the first change, because they record only signals sent after
    // their creation.
    QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&list, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&list, &QAbstractItemModel::modelReset);

    list.append(QStringLiteral("a"));
    list.append(QStringList{"b", "c", "b"});
    list.append(QStringList());
    QCOMPARE(list.texts(), (QStringList{"a", "b", "c", "b"}));
    // Three appends but two signals: a list is announced as one insertion, and an empty list
    // announces nothing.
    QCOMPARE(inserted.size(), 2);
    // Arguments 1 and 2 of rowsInserted are the first and last new row; argument 0 is the parent.
    // Three texts added after "a" take rows 1 to 3.
    QCOMPARE(inserted.at(1).at(1).toInt(), 1);
    QCOMPARE(inserted.at(1).at(2).toInt(), 3);
    QCOMPARE(list.rowCount(), 4);
    QCOMPARE(list.data(list.index(2)).toString(), QStringLiteral("c"));
    QVERIFY(!list.data(list.index(2), Qt::DecorationRole).isValid());

    // 4 is the row count, one past the last row. Unlike at(), removeAt() ignores a bad row without
    // throwing or signalling.
    list.removeAt(4);
    list.removeAt(-1);
    QCOMPARE(removed.size(), 0);
    // Removal goes by row, not by text, so the second "b" stays.
    list.removeAt(1);
    QCOMPARE(list.texts(), (QStringList{"a", "c", "b"}));
    QCOMPARE(removed.size(), 1);

    list.clear();
    QCOMPARE(list.count(), 0);
    QCOMPARE(reset.size(), 1);
    // Clearing an already empty list sends no further reset, so the count stays at 1.
    list.clear();
    QCOMPARE(reset.size(), 1);
}

// Runs with a QCoreApplication, so no display is needed. The .moc include after it has to stay
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestRules)
#include "tst_rules.moc"

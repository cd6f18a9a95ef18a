#pragma once
// Sizes and clock sums shared by the engine's two halves (engine.cpp, engine_render.cpp);
// included by nothing else.

#include "stream.h"

#include <chrono>
#include <cstddef>
#include <cstdint>

// Half a second of device audio decoded ahead: ample against scheduling hiccups, small
// enough that a seek drops little work.
inline constexpr std::size_t kAheadBytes = kDeviceRate * kDeviceFrameBytes / 2;
// The worker decodes when at least this much room is free, at most kStepBytes at a time.
inline constexpr std::size_t kMinRoom = 4096;
inline constexpr std::size_t kStepBytes = 16384;
// Decoded in the caller's thread by play and seek, so that sound follows without a gap.
inline constexpr std::size_t kPrefillBytes = 16384;
// The largest buffer the device thread handles in one piece; devices ask for 16 KiB.
inline constexpr std::size_t kMaxRenderBytes = 65536;
// The most that goes behind the tail whole, counted from the next buffer's start; the tail has
// room for more, since what it holds when that lands may differ from what was published.
inline constexpr std::size_t kWholeBytes = kMaxRenderBytes;
inline constexpr std::size_t kTailBytes = kMaxRenderBytes + kWholeBytes;

inline std::chrono::steady_clock::duration framesToDuration(std::uint64_t frames)
{
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(double(frames) / kDeviceRate));
}

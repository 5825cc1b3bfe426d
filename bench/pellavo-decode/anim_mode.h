#pragma once
// pellavo-decode-anim FILE [--frames-out PREFIX] (also reached as pellavo-decode FILE --anim):
// the animation entry on the file, and every frame as the animation player shows it.
#include <cstdint>
#include <string>
#include <vector>

// Prints "anim frames=N mode=resident|stream canvas=WxH" and "delays=d0,d1,…"; with a
// prefix, writes PREFIX-0000.png … Exit status: 0 decoded (and written), 1 otherwise.
int RunAnimMode(const std::vector<uint8_t>& bytes, const std::string& framesPrefix);

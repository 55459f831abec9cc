// The kernel log is any bytes at all, arriving in reads of any size. The
// detector must count the same chords however the stream is cut, and as a
// plain model of the rules does.
#include "KeyChordDetector.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

// The rules, written out the slow way: pieces of at most 255 bytes, each
// ending after a '\n'; a piece's text ends at its first zero byte; a keypad
// line holds the marker, its code is up to four characters after the first
// "0x"; a chord is "801c" followed by "800b" on consecutive keypad lines.
int referenceChords(const std::string& log)
{
    int chords = 0;
    std::string previous;
    std::size_t at = 0;
    while (at < log.size()) {
        std::string piece;
        while (at < log.size() && piece.size() < 255) {
            piece += log[at++];
            if (piece.back() == '\n')
                break;
        }
        piece = piece.substr(0, piece.find('\0'));
        if (piece.find("add keypad event") == std::string::npos)
            continue;
        const std::size_t hex = piece.find("0x");
        if (hex == std::string::npos)
            continue;
        const std::string current = piece.substr(hex + 2, 4);
        if (previous == "801c" && current == "800b")
            ++chords;
        previous = current;
    }
    return chords;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks how the rest is cut into reads (1 to 256 bytes).
    const std::size_t chunk = std::size_t(data[0]) + 1;
    const char* log = reinterpret_cast<const char*>(data + 1);
    const std::size_t length = size - 1;

    KeyChordDetector whole;
    const int wholeChords = whole.feed(log, length) + whole.finish();

    KeyChordDetector pieces;
    int pieceChords = 0;
    for (std::size_t at = 0; at < length; at += chunk)
        pieceChords += pieces.feed(log + at, length - at < chunk ? length - at : chunk);
    pieceChords += pieces.finish();

    check(wholeChords == pieceChords);
    check(wholeChords == referenceChords(std::string(log, length)));
    return 0;
}

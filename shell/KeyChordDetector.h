#ifndef KEYCHORDDETECTOR_H
#define KEYCHORDDETECTOR_H

#include <cstddef>

// Finds the keypad chord in the kernel log.
//
// Fed the log's bytes as they arrive, in chunks of any size. The bytes are cut
// into pieces the way a 256-byte readLine() cuts them: a piece ends after a
// '\n' or at 255 bytes, whichever comes first. A piece is read as a C string,
// so a zero byte ends its text. A keypad line is a piece that contains
// "add keypad event"; its code is what follows the first "0x" of the piece,
// at most four characters (a '\n' among them included). Each keypad line with
// an "0x" replaces the previous code, which starts empty. A chord is a line
// with code "800b" whose previous code is "801c", both compared exactly.
//
// No allocation, no Qt event machinery: safe to run on any thread.
class KeyChordDetector
{
public:
    // Returns how many chords the complete pieces in data finished.
    int feed(const char* data, std::size_t size);

    // End of the stream (a FIFO's writer went): a pending partial piece is
    // taken as a line of its own. Returns 0 or 1 chords.
    int finish();

private:
    int endPiece();

    static constexpr std::size_t LineSize = 256;
    char line[LineSize];
    std::size_t length = 0;
    char previous[5] = {};
};

#endif

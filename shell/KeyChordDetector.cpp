/*
 * Gathers the fed bytes in line until a piece is complete, then has endPiece() compare its code
 * with the previous one. The partial piece and the previous code both outlive a call, so a chord
 * may be spread over several chunks.
 */
#include "KeyChordDetector.h"

#include <cstring>

namespace {

const char Marker[] = "add keypad event";
const char First[] = "801c";
const char Second[] = "800b";

} // namespace

int KeyChordDetector::feed(const char* data, std::size_t size)
{
    int chords = 0;
    while (size > 0) {
        // length is below 255 here, so there is room for at least one byte and each turn advances;
        // the buffer's last byte is kept for the zero endPiece() writes.
        const std::size_t room = LineSize - 1 - length;
        std::size_t take = size < room ? size : room;
        const void* newline = std::memchr(data, '\n', take);
        if (newline)
            take = static_cast<const char*>(newline) - data + 1;
        std::memcpy(line + length, data, take);
        length += take;
        data += take;
        size -= take;
        if (newline || length == LineSize - 1)
            chords += endPiece();
    }
    return chords;
}

int KeyChordDetector::finish()
{
    return length > 0 ? endPiece() : 0;
}

int KeyChordDetector::endPiece()
{
    line[length] = '\0';
    length = 0;
    if (!std::strstr(line, Marker))
        return 0;
    const char* hex = std::strstr(line, "0x");
    if (!hex)
        return 0;
    // strncpy stops at the piece's end and pads with zeros: a short code stays short.
    char current[5];
    std::strncpy(current, hex + 2, 4);
    current[4] = '\0';
    const bool chord = std::strcmp(previous, First) == 0 && std::strcmp(current, Second) == 0;
    std::memcpy(previous, current, sizeof previous);
    return chord ? 1 : 0;
}

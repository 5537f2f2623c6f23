/*
 * Delivers text lines from an open stream and skips blank ones. Each line is read to its end even
 * when it cannot be stored, so the stream stays at a line start for the next call. Lengths are
 * never negative, which keeps them apart from the error codes.
 */
#include "references/geometry/geometry_point_file.h"

#include <cctype>
#include <cstring>

int GeoReadLine(std::span<char> buffer, std::FILE* file)
{
    if (file == nullptr || buffer.size() < 2) return kGeoReadBadArguments;
    buffer[0] = '\0';
    // One place is kept for the closing zero.
    const std::size_t capacity = buffer.size() - 1;
    for (;;) {
        int c = std::fgetc(file);
        if (c == EOF) return kGeoReadEndOfFile;
        std::size_t length = 0;  // characters of the line without its line feed
        std::size_t kept = 0;    // line length without trailing carriage returns
        bool printable = false;
        bool hasNul = false;
        for (; c != EOF && c != '\n'; c = std::fgetc(file)) {
            // Characters beyond the capacity are counted but not stored, so the length test below
            // still sees the full line.
            if (length < capacity) buffer[length] = static_cast<char>(c);
            ++length;
            if (c != '\r') kept = length;
            if (c == '\0')
                hasNul = true;
            else if (std::isgraph(static_cast<unsigned char>(c)))
                printable = true;
        }
        // A stream that failed inside a line delivers no line.
        if (std::ferror(file)) return kGeoReadEndOfFile;
        // Tested before the error codes, so a line of only spaces and NUL bytes counts as blank.
        if (!printable) continue;
        // Trailing carriage returns need no room: with 4 characters, "abc" and a carriage return
        // still fits, as kept is 3.
        if (hasNul || kept > capacity) {
            buffer[0] = '\0';
            return hasNul ? kGeoReadLineHasNul : kGeoReadLineTooLong;
        }
        buffer[kept] = '\0';
        return static_cast<int>(kept);
    }
}

int GeoStripLineEnd(char* text)
{
    if (text == nullptr) return 0;
    std::size_t length = std::strlen(text);
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n')) text[--length] = '\0';
    return static_cast<int>(length);
}

std::FILE* GeoCloseFile(std::FILE* file)
{
    if (file != nullptr) std::fclose(file);
    return nullptr;
}

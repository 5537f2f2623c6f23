#pragma once
// Reading text point files line by line from a standard buffered stream that the
// caller opened.

#include <cstdio>
#include <span>

// Results of GeoReadLine other than a length.
enum eGeoReadLine : int {
    kGeoReadEndOfFile = -1,     // no further line (or the stream failed)
    kGeoReadLineTooLong = -2,   // the line does not fit the buffer; it was skipped whole
    kGeoReadLineHasNul = -3,    // the line holds a NUL byte; it was skipped whole
    kGeoReadBadArguments = -4,  // no stream or a buffer of fewer than 2 characters
};

// Reads the next line that holds at least one printable character other than
// space (isgraph), skipping blank ones, into buffer without its line end, ending
// it with a zero, and returns its length. A line that is too long for the buffer
// or holds a NUL byte is consumed to its end and reported by its code, so the
// next call starts at the following line; the buffer then holds an empty text.
int GeoReadLine(std::span<char> buffer, std::FILE* file);
// Removes trailing carriage returns and line feeds; returns the remaining length
// (0 for an empty or absent text).
int GeoStripLineEnd(char* text);
// Closes the stream when it is not null and returns null, so that a caller clears
// its handle with the result.
std::FILE* GeoCloseFile(std::FILE* file);

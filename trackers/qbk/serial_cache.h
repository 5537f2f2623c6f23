#pragma once
// The cached binary form of a tracker record: rewritten only after a field changed
// (or when forced), so that a record sent every cycle is encoded once per change.

#include <cstddef>
#include <string>

#include "trackers/qbk/archive_writer.h"

struct sQBKSerialCache {
    bool valid = false;
    std::string bytes;

    // Stores `value` into `field` and drops the cache, only when they differ.
    template <class T, class V>
    void Set(T& field, const V& value)
    {
        if (field == value) return;
        field = value;
        valid = false;
    }

    void Clear()
    {
        valid = false;
        bytes.clear();
    }

    // The cache, rewritten by `write(cQBKArchiveWriter&)` when invalid or when forced.
    template <class WriteFields>
    const std::string& Get(bool force, size_t reserve, WriteFields write)
    {
        if (valid && !force) return bytes;
        if (bytes.size() <= reserve) bytes.reserve(reserve);
        cQBKArchiveWriter writer(bytes);
        write(writer);
        valid = true;
        return bytes;
    }
};

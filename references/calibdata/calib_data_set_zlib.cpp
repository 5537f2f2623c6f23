// The streamed compression steps of the binary body: deflate record by record
// into the file, inflate record by record from the file, and their buffers.

#include <algorithm>

#include "foundation/error_raising.h"
#include "platform/win32_error.h"
#include "references/calibdata/calib_data_set.h"

// Compresses one block and returns the bytes that reached the file in this call. That can be 0,
// since zlib may hold output back until later input or the final call with bFinish.
std::size_t CCalibDataSet::DeflateWrite(const void* data, std::size_t length, bool bFinish)
{
    z_stream& stream = m_zlib.stream;
    // The zlib input pointer is not const by default; deflate only reads through it.
    stream.next_in = static_cast<Bytef*>(const_cast<void*>(data));
    stream.avail_in = static_cast<uInt>(length);
    const int flush = bFinish ? Z_FINISH : Z_NO_FLUSH;
    std::size_t written = 0;
    do {
        stream.next_out = m_zlib.pOutBuffer.get();
        stream.avail_out = m_zlib.dwOutBufferSize;
        const int retcode = deflate(&stream, flush);
        // Z_BUF_ERROR is let through: it only means that no progress was possible, as when the
        // previous pass filled the buffer exactly and nothing was left.
        KELT_RAISE_UNLESS(retcode != Z_STREAM_ERROR);
        const std::size_t produced = m_zlib.dwOutBufferSize - stream.avail_out;
        if (produced > 0 && !m_hFile.Write(m_zlib.pOutBuffer.get(), produced)) {
            // The error code is fetched first, since ending the stream could change it.
            const uint32_t error = platform::GetLastError();
            deflateEnd(&stream);
            RaiseError("Error writing file! %ld (%s)", error, GetErrorText(error));
        }
        written += produced;
    } while (stream.avail_out == 0);
    KELT_RAISE_UNLESS(m_zlib.stream.avail_in == 0);
    return written;
}

// Replaces the input buffer, so the earlier input must be used up before the call; both inflate
// loops check that.
void CCalibDataSet::ReadCompressedChunk()
{
    if (m_zlib.qwCompressedLeft == 0) RaiseError("No more data in input file!");
    // The limit keeps the read from running into file data after the compressed body.
    const auto wanted =
        static_cast<std::size_t>(std::min<uint64_t>(m_zlib.dwInBufferSize, m_zlib.qwCompressedLeft));
    std::size_t got = 0;
    if (!m_hFile.Read(m_zlib.pInBuffer.get(), wanted, got)) {
        const uint32_t error = platform::GetLastError();
        RaiseError("Error reading file! %ld (%s)", error, GetErrorText(error));
    }
    if (got == 0) RaiseError("No more data in input file!");
    m_zlib.stream.next_in = m_zlib.pInBuffer.get();
    m_zlib.stream.avail_in = static_cast<uInt>(got);
    // A read may deliver less than was asked for, so the count goes down by what arrived.
    m_zlib.qwCompressedLeft -= got;
    m_zlib.bInputSupplied = true;
}

int CCalibDataSet::InflateStep()
{
    const int ret = inflate(&m_zlib.stream, Z_NO_FLUSH);
    KELT_RAISE_UNLESS(ret != Z_STREAM_ERROR);
    // No preset dictionary is supported, so a stream that asks for one is reported as bad data.
    if (ret == Z_NEED_DICT) RaiseError("inflate -> %ld", Z_DATA_ERROR);
    if (ret == Z_DATA_ERROR || ret == Z_MEM_ERROR) RaiseError("inflate -> %ld", ret);
    return ret;
}

// Fills the buffer completely or raises. Input left over from one record stays in the stream for
// the next call, which therefore inflates before it reads from the file.
std::size_t CCalibDataSet::InflateRead(void* buffer, std::size_t length)
{
    z_stream& stream = m_zlib.stream;
    stream.next_out = static_cast<Bytef*>(buffer);
    stream.avail_out = static_cast<uInt>(length);
    for (;;) {
        if (m_zlib.bInputSupplied) {
            const int ret = InflateStep();
            // Tested before the end of the stream, because the last record may be completed by the
            // very step that reaches the end.
            if (stream.avail_out == 0) return length;
            if (ret == Z_STREAM_END) RaiseError("Compressed body ends before its records");
            KELT_RAISE_UNLESS(m_zlib.stream.avail_in == 0);
        }
        ReadCompressedChunk();
    }
}

void CCalibDataSet::InflateFinish()
{
    z_stream& stream = m_zlib.stream;
    // One spare byte lets inflate run on through the end of the stream and its checksum. If the
    // byte gets filled, there was data beyond the last record.
    Bytef extra = 0;
    stream.next_out = &extra;
    stream.avail_out = 1;
    for (;;) {
        if (m_zlib.bInputSupplied) {
            const int ret = InflateStep();
            if (stream.avail_out == 0) RaiseError("Compressed body holds more data than its records");
            if (ret == Z_STREAM_END) return;
            KELT_RAISE_UNLESS(m_zlib.stream.avail_in == 0);
        }
        ReadCompressedChunk();
    }
}

void CCalibDataSet::FreeZlibBuffers()
{
    // Ending a stream that never started (or already ended) is refused by zlib and harmless.
    if (m_zlib.pOutBuffer) {
        // The one stream serves both directions; which buffer exists tells whether it is ended as
        // deflate or inflate. Resetting the pointer makes a repeated call skip this.
        deflateEnd(&m_zlib.stream);
        m_zlib.pOutBuffer.reset();
    }
    if (m_zlib.pInBuffer) {
        inflateEnd(&m_zlib.stream);
        m_zlib.pInBuffer.reset();
    }
    m_zlib.dwOutBufferSize = 0;
    m_zlib.dwInBufferSize = 0;
}

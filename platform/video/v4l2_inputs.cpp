/*
 * Lists the Video4Linux capture nodes under /dev and turns the frames of an opened one into packed
 * RGB24. Open checks the node and hands its descriptor to a stream object, which owns it from then
 * on. The stream keeps a copy of the driver's format, which SelectSize renews and Convert relies
 * on. Start maps the driver's buffers and queues them, Grab takes a filled one, converts it and
 * queues it again, and Stop gives them all back. A size can be selected only while the stream is
 * stopped.
 */
#include "platform/video/v4l2_inputs.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace platform {

namespace {

constexpr int kGrabTimeoutMs = 2000;
// A request only: the driver may grant another number, so Start goes by the count it gets back.
constexpr uint32_t kBufferCount = 4;

// Repeats a call that a signal interrupted, so callers see only real results. errno still belongs
// to the last attempt when this returns.
int Ioctl(int fd, unsigned long request, void* argument)
{
    int result = 0;
    do result = ioctl(fd, request, argument);
    while (result < 0 && errno == EINTR);
    return result;
}

// Reads errno, so it has to be called before any other system call can change it.
std::string SystemError(const char* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

uint8_t Clamp(int value)
{
    return static_cast<uint8_t>(std::clamp(value, 0, 255));
}

// A capture node: it has the capture capability (of the device, not only of the node's driver).
bool CanCapture(int fd, std::string* name)
{
    v4l2_capability caps{};
    if (Ioctl(fd, VIDIOC_QUERYCAP, &caps) < 0) return false;
    // device_caps describes the opened node alone, capabilities the whole physical device. A
    // camera may also have nodes that deliver only metadata; going by device_caps leaves those
    // out.
    const uint32_t nodeCaps =
        (caps.capabilities & V4L2_CAP_DEVICE_CAPS) != 0 ? caps.device_caps : caps.capabilities;
    if ((nodeCaps & V4L2_CAP_VIDEO_CAPTURE) == 0 || (nodeCaps & V4L2_CAP_STREAMING) == 0) return false;
    // The driver's name field has a fixed size; strnlen stops at its end should no zero be there.
    if (name != nullptr)
        *name = std::string(reinterpret_cast<const char*>(caps.card),
                            strnlen(reinterpret_cast<const char*>(caps.card), sizeof caps.card));
    return true;
}

class cV4L2Stream : public IVideoStream {
public:
    explicit cV4L2Stream(int fd) : m_fd(fd) { ReadFormat(); }
    ~cV4L2Stream() override
    {
        // The buffers are unmapped and released while the descriptor is still open, as the release
        // is itself an ioctl on it.
        Stop();
        close(m_fd);
    }
    // A copy would close the same descriptor and unmap the same buffers a second time.
    cV4L2Stream(const cV4L2Stream&) = delete;
    cV4L2Stream& operator=(const cV4L2Stream&) = delete;

    std::vector<sVideoSize> Sizes() const override
    {
        std::vector<sVideoSize> sizes;
        for (uint32_t fourcc : {V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_RGB24, V4L2_PIX_FMT_BGR24}) {
            v4l2_frmsizeenum size{};
            size.pixel_format = fourcc;
            // The driver ends the list by failing the call for the first index past it; a format
            // it does not offer fails at index 0 and adds nothing.
            for (size.index = 0; Ioctl(m_fd, VIDIOC_ENUM_FRAMESIZES, &size) == 0; ++size.index) {
                const sVideoSize found = size.type == V4L2_FRMSIZE_TYPE_DISCRETE
                                             ? sVideoSize{size.discrete.width, size.discrete.height}
                                             : sVideoSize{size.stepwise.max_width, size.stepwise.max_height};
                if (std::find(sizes.begin(), sizes.end(), found) == sizes.end()) sizes.push_back(found);
                // A stepwise or continuous range is a single entry, of which only the largest size
                // is listed.
                if (size.type != V4L2_FRMSIZE_TYPE_DISCRETE) break;
            }
        }
        return sizes;
    }
    sVideoSize CurrentSize() const override { return m_size; }

    bool SelectSize(sVideoSize size) override
    {
        // Changing the format would no longer fit the buffers that are mapped and queued.
        if (m_bStreaming) return false;
        const auto sizes = Sizes();
        if (std::find(sizes.begin(), sizes.end(), size) == sizes.end()) return false;
        for (uint32_t fourcc : {V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_RGB24, V4L2_PIX_FMT_BGR24}) {
            v4l2_format format{};
            format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            format.fmt.pix.width = size.width;
            format.fmt.pix.height = size.height;
            format.fmt.pix.pixelformat = fourcc;
            format.fmt.pix.field = V4L2_FIELD_NONE;
            // VIDIOC_S_FMT may succeed with another pixel format than the one asked for, so the
            // returned one is compared. ReadFormat then fetches the size and line length really in
            // force.
            if (Ioctl(m_fd, VIDIOC_S_FMT, &format) == 0 && format.fmt.pix.pixelformat == fourcc) {
                ReadFormat();
                return m_size == size;
            }
        }
        ReadFormat();
        return false;
    }

    bool Start(std::string& error) override
    {
        if (m_bStreaming) return true;
        if (!UsableFormat()) {
            error = "The camera offers no RGB24, BGR24 or YUYV format";
            return false;
        }
        v4l2_requestbuffers request{};
        request.count = kBufferCount;
        request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        request.memory = V4L2_MEMORY_MMAP;
        if (Ioctl(m_fd, VIDIOC_REQBUFS, &request) < 0 || request.count == 0) {
            error = SystemError("VIDIOC_REQBUFS");
            return false;
        }
        for (uint32_t i = 0; i < request.count; ++i) {
            v4l2_buffer buffer{};
            buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buffer.memory = V4L2_MEMORY_MMAP;
            buffer.index = i;
            if (Ioctl(m_fd, VIDIOC_QUERYBUF, &buffer) < 0) return Fail(error, "VIDIOC_QUERYBUF");
            void* start =
                mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, buffer.m.offset);
            if (start == MAP_FAILED) return Fail(error, "mmap");
            // Recorded before it is queued, so that Stop, called by Fail, also unmaps this buffer
            // when queuing fails.
            m_Buffers.push_back({static_cast<uint8_t*>(start), buffer.length});
            if (Ioctl(m_fd, VIDIOC_QBUF, &buffer) < 0) return Fail(error, "VIDIOC_QBUF");
        }
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        // Streaming starts once all buffers are queued, so the driver has somewhere to put the
        // first frames.
        if (Ioctl(m_fd, VIDIOC_STREAMON, &type) < 0) return Fail(error, "VIDIOC_STREAMON");
        m_bStreaming = true;
        return true;
    }

    void Stop() override
    {
        if (m_bStreaming) {
            int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            Ioctl(m_fd, VIDIOC_STREAMOFF, &type);
            m_bStreaming = false;
        }
        // Runs also when streaming never began, which cleans up a Start that failed halfway.
        // Unmapping comes first because a driver may refuse to free buffers that are still mapped.
        for (const auto& [start, length] : m_Buffers) munmap(start, length);
        m_Buffers.clear();
        v4l2_requestbuffers release{};
        release.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        release.memory = V4L2_MEMORY_MMAP;
        // With a count of 0 this frees the driver's buffers, without which a later VIDIOC_S_FMT
        // may be refused as busy.
        Ioctl(m_fd, VIDIOC_REQBUFS, &release);
    }
    bool IsStreaming() const override { return m_bStreaming; }

    bool Grab(sVideoFrame& frame, std::string& error) override
    {
        if (!m_bStreaming) {
            error = "The stream is not started";
            return false;
        }
        // The wait happens here, with a limit, because the descriptor from Open is non-blocking
        // and VIDIOC_DQBUF does not wait.
        pollfd ready{m_fd, POLLIN, 0};
        const int polled = poll(&ready, 1, kGrabTimeoutMs);
        if (polled <= 0) {
            error = polled == 0 ? "The camera sent no frame in time" : SystemError("poll");
            return false;
        }
        v4l2_buffer buffer{};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        if (Ioctl(m_fd, VIDIOC_DQBUF, &buffer) < 0) {
            error = SystemError("VIDIOC_DQBUF");
            return false;
        }
        // bytesused is limited to the mapped length, so Convert is never told of more bytes than
        // the mapping holds.
        const bool converted = buffer.index < m_Buffers.size() &&
                               Convert(m_Buffers[buffer.index].first,
                                       std::min(buffer.bytesused, m_Buffers[buffer.index].second), frame);
        // Given back also after a failed conversion; otherwise each bad frame would cost the
        // driver a buffer until none was left. It must follow Convert, since the driver may
        // overwrite the buffer once it is queued.
        Ioctl(m_fd, VIDIOC_QBUF, &buffer);
        if (!converted) error = "The camera sent a short frame";
        return converted;
    }

private:
    bool Fail(std::string& error, const char* what)
    {
        // The message is made before Stop, whose own calls may change errno.
        error = SystemError(what);
        Stop();
        return false;
    }
    void ReadFormat()
    {
        v4l2_format format{};
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (Ioctl(m_fd, VIDIOC_G_FMT, &format) == 0) {
            m_size = {format.fmt.pix.width, format.fmt.pix.height};
            m_fourcc = format.fmt.pix.pixelformat;
            m_bytesPerLine = format.fmt.pix.bytesperline;
        }
    }
    bool UsableFormat() const
    {
        return m_fourcc == V4L2_PIX_FMT_YUYV || m_fourcc == V4L2_PIX_FMT_RGB24 ||
               m_fourcc == V4L2_PIX_FMT_BGR24;
    }
    // The device's bytes, checked against the rows they must hold, to RGB24.
    bool Convert(const uint8_t* data, uint32_t size, sVideoFrame& frame) const
    {
        const uint32_t pixelBytes = m_fourcc == V4L2_PIX_FMT_YUYV ? 2 : 3;
        const uint64_t rowBytes = uint64_t{m_size.width} * pixelBytes;
        // Rows may be padded, so the driver's line length counts unless it is smaller than the
        // pixels need.
        const uint64_t stride = std::max<uint64_t>(m_bytesPerLine, rowBytes);
        // The last row needs no padding: 640 x 480 YUYV with a stride of 1536 needs 1536 * 479 +
        // 1280 = 737024 bytes. The zero tests come first, as a height of 0 would wrap in height -
        // 1. `frame` is not touched on failure.
        if (m_size.width == 0 || m_size.height == 0 ||
            uint64_t{size} < stride * (m_size.height - 1) + rowBytes)
            return false;
        frame.width = m_size.width;
        frame.height = m_size.height;
        frame.stride = m_size.width * 3;
        frame.pixels.resize(uint64_t{frame.stride} * frame.height);
        for (uint32_t y = 0; y < m_size.height; ++y) {
            const uint8_t* in = data + stride * y;
            uint8_t* out = frame.pixels.data() + uint64_t{frame.stride} * y;
            if (m_fourcc == V4L2_PIX_FMT_YUYV) {
                YuyvRowToRgb(in, m_size.width, out);
            } else if (m_fourcc == V4L2_PIX_FMT_RGB24) {
                std::memcpy(out, in, frame.stride);
            } else {
                for (uint32_t x = 0; x < m_size.width; ++x) {
                    out[3 * x] = in[3 * x + 2];
                    out[3 * x + 1] = in[3 * x + 1];
                    out[3 * x + 2] = in[3 * x];
                }
            }
        }
        return true;
    }

    int m_fd;
    sVideoSize m_size;
    uint32_t m_fourcc = 0;
    uint32_t m_bytesPerLine = 0;
    bool m_bStreaming = false;
    // Start address and length of each mapping, at the position of the driver's buffer index.
    std::vector<std::pair<uint8_t*, uint32_t>> m_Buffers;
};

class cV4L2Inputs : public IVideoInputs {
public:
    std::vector<sVideoDevice> Devices() override
    {
        std::vector<sVideoDevice> devices;
        std::error_code failed;
        for (const auto& entry : std::filesystem::directory_iterator("/dev", failed)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("video", 0) != 0) continue;
            const int fd = open(entry.path().c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
            // Nodes that cannot be opened, for want of rights for example, are left out without an
            // error.
            if (fd < 0) continue;
            sVideoDevice device{entry.path().string(), {}};
            if (CanCapture(fd, &device.sName)) devices.push_back(device);
            close(fd);
        }
        // Directory order is not defined; sorting makes the list repeatable. It compares text, so
        // /dev/video10 comes before /dev/video2.
        std::sort(devices.begin(), devices.end(),
                  [](const sVideoDevice& a, const sVideoDevice& b) { return a.sPath < b.sPath; });
        return devices;
    }

    std::unique_ptr<IVideoStream> Open(const std::string& path, std::string& error) override
    {
        const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            error = SystemError(path.c_str());
            return nullptr;
        }
        if (!CanCapture(fd, nullptr)) {
            close(fd);
            error = path + " is no video capture device";
            return nullptr;
        }
        return std::make_unique<cV4L2Stream>(fd);
    }
};

}  // namespace

void YuyvRowToRgb(const uint8_t* yuyv, uint32_t width, uint8_t* rgb)
{
    // Two pixels share one u and one v; an odd last pixel has its y alone.
    for (uint32_t x = 0; x < width; ++x) {
        // Clears the lowest bit to find the first pixel of the pair: pixel 3 has its y at byte 6
        // and shares u at byte 5 and v at byte 7 with pixel 2.
        const uint32_t pair = x & ~1u;
        const bool whole = pair + 1 < width;
        const int u = whole ? yuyv[2 * pair + 1] - 128 : 0;
        const int v = whole ? yuyv[2 * pair + 3] - 128 : 0;
        // Fixed-point conversion of video-range values, scaled by 256: 298 stands for about 1.164,
        // and adding 128 before the shift rounds. With u and v at 0, y = 235 gives (298 * 219 +
        // 128) >> 8 = 255 and y = 16 gives 0; y = 255 would give 278, which Clamp cuts to 255.
        const int c = 298 * (yuyv[2 * x] - 16);
        uint8_t* out = rgb + 3 * x;
        out[0] = Clamp((c + 409 * v + 128) >> 8);
        out[1] = Clamp((c - 100 * u - 208 * v + 128) >> 8);
        out[2] = Clamp((c + 516 * u + 128) >> 8);
    }
}

std::unique_ptr<IVideoInputs> MakeSystemVideoInputs()
{
    return std::make_unique<cV4L2Inputs>();
}

}  // namespace platform

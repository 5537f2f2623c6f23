/*
 * Turns raw file bytes into lines, numbers and descriptions, and numbers back into text. Lines and
 * trimmed texts are views into the caller's buffer, so that buffer must outlive them. The scanner
 * moves its position only after a successful read, which lets a caller chain reads and stop at the
 * first failure.
 */
#include "references/files/reference_text.h"

#include <charconv>
#include <cmath>

#include "foundation/text/number_text.h"
#include "platform/folders.h"
#include "platform/format.h"
#include "platform/io/file_handle.h"
#include "platform/win32_error.h"

namespace reftext {
namespace {

constexpr uint32_t kErrorFileTooLarge = 223;  // ERROR_FILE_TOO_LARGE

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

std::vector<std::string_view> SplitAtLineFeeds(std::string_view text)
{
    std::vector<std::string_view> lines;
    // "a\nb\n" gives two lines, with no empty third one; an empty text gives none.
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    return lines;
}

std::string_view WithoutCarriageReturn(std::string_view line)
{
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

std::string TextModeContent(std::string_view bytes)
{
    std::string text;
    text.reserve(bytes.size());
    // Only the carriage return directly before a line feed goes: "\r\r\n" becomes "\r\n", and a
    // lone one stays.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')) text += bytes[i];
    return text;
}

std::string DescriptionFromText(std::string_view text)
{
    std::string description;
    description.reserve(text.size() + text.size() / 16);
    // Text that still holds "\r\n" would come out with "\r\r\n", so carriage returns before line
    // feeds must be dropped first.
    for (const char c : text) {
        if (c == '\t')
            description += "  ";
        else if (c == '\n')
            description += "\r\n";
        else
            description += c;
    }
    return description;
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
    return text;
}

void cNumberScanner::SkipSpace()
{
    while (m_position < m_text.size() && IsSpace(m_text[m_position])) ++m_position;
}

bool cNumberScanner::Int(int32_t& value)
{
    const std::size_t start = m_position;
    SkipSpace();
    std::size_t at = m_position;
    // from_chars takes a minus sign but no plus sign, so the plus is stepped over here.
    if (at < m_text.size() && m_text[at] == '+') ++at;
    const auto [end, ec] = std::from_chars(m_text.data() + at, m_text.data() + m_text.size(), value);
    // A number too large for 32 bits, such as 3000000000, also fails; from_chars then leaves value
    // unchanged.
    if (ec != std::errc()) {
        m_position = start;
        return false;
    }
    m_position = static_cast<std::size_t>(end - m_text.data());
    return true;
}

bool cNumberScanner::Real(double& value)
{
    const std::size_t start = m_position;
    SkipSpace();
    std::size_t at = m_position;
    if (at < m_text.size() && m_text[at] == '+') ++at;
    // from_chars also accepts "inf" and "nan", so the result is checked in a local before the
    // caller's value is touched.
    double read = 0.0;
    const auto [end, ec] = std::from_chars(m_text.data() + at, m_text.data() + m_text.size(), read);
    if (ec != std::errc() || !std::isfinite(read)) {
        m_position = start;
        return false;
    }
    value = read;
    // Reading stops right after the number: "2.5x" gives 2.5, and the next read fails at "x".
    m_position = static_cast<std::size_t>(end - m_text.data());
    return true;
}

int32_t LeadingInt(std::string_view text)
{
    return ReadLong(text);
}

std::string ShortReal(double value)
{
    // Rounds: 0.1234567 becomes "0.123457", so reading it back can give another value.
    return platform::Format("%g", value);
}

std::string ExactReal(double value)
{
    return platform::Format("%.17g", value);
}

bool ReadWholeFile(std::string_view path, std::string& bytes, bool followLink)
{
    platform::FileHandle file;
    if (!file.Open(platform::ToNativePath(path), platform::FileAccess::Read,
                   followLink ? platform::FileDisposition::OpenExisting
                              : platform::FileDisposition::OpenExistingNoLink))
        return false;
    uint64_t size = 0;
    if (!file.GetSize(size)) return false;
    // Checked before the buffer is allocated, and before the 64-bit size is narrowed.
    if (size > kMaxReferenceFileBytes) {
        platform::SetLastError(kErrorFileTooLarge);
        return false;
    }
    bytes.assign(static_cast<std::size_t>(size), '\0');
    std::size_t total = 0;
    // One read may return fewer bytes than asked for, so reading goes on until the buffer is full.
    // Zero bytes means the file ended early, and the resize below cuts off the unused tail.
    while (total < bytes.size()) {
        std::size_t got = 0;
        if (!file.Read(bytes.data() + total, bytes.size() - total, got)) return false;
        if (got == 0) break;
        total += got;
    }
    bytes.resize(total);
    return true;
}

}  // namespace reftext

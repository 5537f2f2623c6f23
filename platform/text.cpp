/*
 * Converts text between UTF-8, UTF-16 and a configurable narrow code page, and reads and writes
 * fixed-size record fields in the latter two. The UTF-16 side is done by hand, one code point at a
 * time, and replaces invalid input; the narrow side goes through iconv and fails as a whole
 * instead. The code page is one process-wide setting behind a mutex, read afresh by each narrow
 * conversion, while open iconv conversions are kept per thread and need no lock. The field
 * functions build on both, and the caseless comparison shares the UTF-8 decoder.
 */
#include "platform/text.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

namespace platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Guards g_codePage; readers take a copy under the lock and never hold a reference to it.
std::mutex g_codePageMutex;
std::string g_codePage = "UTF-8";

// Decodes one UTF-8 sequence starting at text[pos]; advances pos. Invalid or
// overlong sequences give U+FFFD and consume one byte.
char32_t DecodeUtf8(std::string_view text, std::size_t& pos)
{
    // The caller must make sure that pos is inside the text: the lead byte is read without a
    // check.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    int extra = 0;
    char32_t cp = 0;
    // The smallest code point that needs this length; anything lower is overlong. C0 80 decodes to
    // 0, below 0x80, and is refused. E2 82 AC gives 2, then 0x82, then 0x20AC, above 0x800, and is
    // accepted.
    char32_t min = 0;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1, cp = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, cp = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, cp = lead & 0x07, min = 0x10000;
    } else {
        ++pos;
        return kReplacement;
    }
    // The sequence would run past the end. A text ending in E2 82 gives two replacements: one for
    // E2 here, one for 82, which cannot lead a sequence.
    if (pos + static_cast<std::size_t>(extra) >= text.size()) {
        ++pos;
        return kReplacement;
    }
    for (int i = 1; i <= extra; ++i) {
        const unsigned char c = byte(pos + i);
        if ((c & 0xC0) != 0x80) {
            // Only the lead byte is consumed, so the byte that broke the sequence is looked at
            // again: E2 41 42 gives U+FFFD, "A", "B".
            ++pos;
            return kReplacement;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    // Surrogates are refused too; Utf8ToUtf16 would otherwise write them out as lone halves.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return kReplacement;
    }
    pos += extra + 1;
    return cp;
}

// Does not check cp: the caller must pass at most 0x10FFFF and no surrogate. Example: 0x20AC takes
// the third branch and gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

const iconv_t kNoConversion = reinterpret_cast<iconv_t>(-1);

// Set once the thread's kept conversions are gone, as its last objects are
// destroyed: whatever still converts then opens a conversion of its own.
thread_local bool t_conversionsGone = false;

// The conversions a thread used last. Opening one looks up the conversion modules
// and allocates, and some threads convert a field every cycle: each thread keeps
// its own few open, reset to their initial state before each use.
class cConversions {
public:
    ~cConversions()
    {
        // The flag is a plain bool without a destructor, so objects of this thread destroyed later
        // can still read it in Convert.
        t_conversionsGone = true;
        for (const Open& open : m_open) iconv_close(open.cd);
    }

    // The open conversion, or kNoConversion when iconv knows none of that pair.
    iconv_t Get(const std::string& to, const std::string& from)
    {
        for (const Open& open : m_open) {
            if (open.to == to && open.from == from) {
                // Brings the conversion back to its initial state, since an earlier text may have
                // stopped halfway with an error.
                iconv(open.cd, nullptr, nullptr, nullptr, nullptr);
                return open.cd;
            }
        }
        const iconv_t cd = iconv_open(to.c_str(), from.c_str());
        if (cd == kNoConversion) return kNoConversion;
        // Entries leave in the order they were opened; a hit does not move its entry. The
        // descriptor stays owned by this object, so a caller must use it before the next Get,
        // which may close it, and must not close it itself.
        if (m_open.size() == kKept) {
            iconv_close(m_open.front().cd);
            m_open.erase(m_open.begin());
        }
        m_open.push_back({to, from, cd});
        return cd;
    }

private:
    static constexpr std::size_t kKept = 4;
    struct Open {
        std::string to;
        std::string from;
        iconv_t cd;
    };
    std::vector<Open> m_open;
};

// Runs the conversion over the whole input; nullopt on any unconvertible character.
std::optional<std::string> ConvertWith(iconv_t cd, std::string_view text)
{
    // Four bytes of room per input byte plus 16, so 3 bytes get 28. The euro sign shows the
    // growth: one byte in Windows-1252, three in UTF-8. Should the room still run out, iconv
    // reports an error and the result is nullopt, not a cut text.
    std::string out(text.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char* dst = out.data();
    std::size_t outLeft = out.size();
    const std::size_t rc = iconv(cd, &in, &inLeft, &dst, &outLeft);
    // Input left over counts as failure as well, so a caller never gets the converted start of a
    // text as if it were the whole.
    if (rc == static_cast<std::size_t>(-1) || inLeft != 0) return std::nullopt;
    out.resize(out.size() - outLeft);
    return out;
}

std::optional<std::string> Convert(const std::string& to, const std::string& from, std::string_view text)
{
    // Comes before any code page is looked up, so the empty text converts even when the configured
    // name is unknown to iconv.
    if (text.empty()) return std::string();
    // Must be tested before the thread_local object below is touched: using it after its
    // destruction is undefined.
    if (t_conversionsGone) {
        const iconv_t cd = iconv_open(to.c_str(), from.c_str());
        if (cd == kNoConversion) return std::nullopt;
        std::optional<std::string> out = ConvertWith(cd, text);
        iconv_close(cd);
        return out;
    }
    thread_local cConversions conversions;
    const iconv_t cd = conversions.Get(to, from);
    if (cd == kNoConversion) return std::nullopt;
    return ConvertWith(cd, text);
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view text)
{
    std::u16string out;
    // Enough without regrowth: no sequence gives more UTF-16 units than it has bytes, and an
    // invalid byte gives one.
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t cp = DecodeUtf8(text, pos);
        if (cp >= 0x10000) {
            // Example: U+1F600 leaves v = 0xF600; the upper ten bits give 0xD83D, the lower ten
            // 0xDE00.
            const char32_t v = cp - 0x10000;
            out += static_cast<char16_t>(0xD800 + (v >> 10));
            out += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            // A high half counts only with a low half right after it; both are then consumed. A
            // lone half of either kind becomes U+FFFD, and the unit after it is read on its own.
            if (i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
                ++i;
            } else {
                cp = kReplacement;
            }
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            cp = kReplacement;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

// The name is not checked. If iconv does not know it, later conversions of non-empty text return
// nullopt.
void SetAnsiCodePage(std::string_view iconvName)
{
    std::lock_guard lock(g_codePageMutex);
    g_codePage = std::string(iconvName);
}

bool SetAnsiCodePageNumber(uint32_t codePage)
{
    switch (codePage) {
        case 65001:
            SetAnsiCodePage("UTF-8");
            return true;
        case 1252:
            SetAnsiCodePage("WINDOWS-1252");
            return true;
        default:
            return false;
    }
}

std::string AnsiCodePage()
{
    std::lock_guard lock(g_codePageMutex);
    return g_codePage;
}

std::optional<std::string> Utf8ToAnsi(std::string_view text)
{
    const std::string page = AnsiCodePage();
    if (EqualsNoCase(page, "UTF-8")) {
        // Still reject invalid UTF-8 so callers see the same rule on every page.
        return Convert("UTF-8", "UTF-8", text);
    }
    return Convert(page, "UTF-8", text);
}

std::optional<std::string> AnsiToUtf8(std::string_view text)
{
    return Convert("UTF-8", AnsiCodePage(), text);
}

bool WriteUtf16Field(std::string_view utf8, std::span<std::byte> field)
{
    // Clearing first also supplies the terminating zero and leaves no old bytes behind the text,
    // nor in the odd last byte of a field.
    std::fill(field.begin(), field.end(), std::byte{0});
    const std::size_t units = field.size() / 2;
    if (units == 0) return utf8.empty();
    std::u16string wide = Utf8ToUtf16(utf8);
    // Strictly less, to keep one unit for the zero. A field of 8 bytes has 4 units: "abc" fits,
    // "abcd" is cut to "abc" and gives false.
    bool fits = wide.size() < units;
    if (!fits) {
        wide.resize(units - 1);
        // Never leave half of a surrogate pair at the cut.
        if (!wide.empty() && wide.back() >= 0xD800 && wide.back() <= 0xDBFF) wide.pop_back();
    }
    // Writes the low byte first by hand, so the record looks the same whatever the machine's byte
    // order.
    for (std::size_t i = 0; i < wide.size(); ++i) {
        field[2 * i] = static_cast<std::byte>(wide[i] & 0xFF);
        field[2 * i + 1] = static_cast<std::byte>(wide[i] >> 8);
    }
    return fits;
}

std::string ReadUtf16Field(std::span<const std::byte> field)
{
    std::u16string wide;
    for (std::size_t i = 0; i + 1 < field.size(); i += 2) {
        const auto unit = static_cast<char16_t>(std::to_integer<unsigned>(field[i]) |
                                                (std::to_integer<unsigned>(field[i + 1]) << 8));
        if (unit == 0) break;
        wide += unit;
    }
    return Utf16ToUtf8(wide);
}

bool WriteAnsiField(std::string_view utf8, std::span<std::byte> field)
{
    std::fill(field.begin(), field.end(), std::byte{0});
    if (field.empty()) return utf8.empty();
    const std::optional<std::string> narrow = Utf8ToAnsi(utf8);
    // A text the code page cannot express leaves the field all zero, whereas one that is too long
    // leaves its beginning; both return false.
    if (!narrow) return false;
    std::string text = *narrow;
    bool fits = text.size() < field.size();
    if (!fits) {
        text.resize(field.size() - 1);
        // In UTF-8, do not cut inside a character.
        if (EqualsNoCase(AnsiCodePage(), "UTF-8")) {
            while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
            // The lead byte goes once its continuation bytes are gone. Example: "a" and a euro
            // sign (61 E2 82 AC) in a field of 4 are cut to 61 E2 82 and end as "a". A broken end
            // would make ReadAnsiField return the empty text for the whole field.
            if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0xC0) text.pop_back();
        }
    }
    // The text is shorter than the field by now, so at least one zero byte remains after it.
    std::memcpy(field.data(), text.data(), text.size());
    return fits;
}

std::string ReadAnsiField(std::span<const std::byte> field)
{
    const auto* begin = reinterpret_cast<const char*>(field.data());
    // The length is bounded by the field, so one filled to its last byte without a zero is read
    // whole.
    const std::size_t length = strnlen(begin, field.size());
    return AnsiToUtf8(std::string_view(begin, length)).value_or(std::string());
}

namespace {
char32_t FoldCase(char32_t cp)
{
    if (cp >= 'a' && cp <= 'z') return cp - 32;
    // Latin-1 lower-case letters (except the division sign and y-diaeresis).
    if (cp >= 0xE0 && cp <= 0xFE && cp != 0xF7) return cp - 32;
    return cp;
}
}  // namespace

// Cutting by the prefix's byte length works because folding never changes a letter's length in
// UTF-8: ASCII letters take one byte and the folded Latin-1 letters two, in either case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

std::string_view TrimLeftBlanks(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    return text;
}

std::string_view TrimRightBlanks(std::string_view text)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

std::string_view TrimBlanks(std::string_view text)
{
    return TrimRightBlanks(TrimLeftBlanks(text));
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (FoldCase(DecodeUtf8(a, i)) != FoldCase(DecodeUtf8(b, j))) return false;
    }
    // The loop also ends when just one text runs out; then its longer partner still has characters
    // left and the two differ.
    return i == a.size() && j == b.size();
}

// Works byte by byte: bytes of multi-byte characters are 0x80 or higher and stay as they are, so
// UTF-8 remains valid.
std::string ToUpperAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return out;
}

std::string ToLowerAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}

}  // namespace platform

#pragma once
// Profiles as XML archives of Boost.Serialization (default flags): the root
// element is named after the class, its first child "cScanner" holds the members
// of the base, then one element per member of the family. Fixed arrays are a
// "count" element followed by that many "item" elements; reading a count above
// the array's size is an archive error. Included only by the two families.

#include <istream>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <string>

#include <boost/archive/xml_iarchive.hpp>
#include <boost/archive/xml_oarchive.hpp>
#include <boost/serialization/base_object.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/string.hpp>

#include "foundation/error_raising.h"
#include "scanners/settings/scanner_profile.h"

namespace boost::serialization {

template <class Archive>
void serialize(Archive& ar, cScanner& profile, const unsigned int /*version*/)
{
    ar& make_nvp("iInterpolationUpScaling", profile.iInterpolationUpScaling);
    ar& make_nvp("dInterpolationTolerance0", profile.dInterpolationTolerance0);
    ar& make_nvp("dInterpolationTolerance1", profile.dInterpolationTolerance1);
    ar& make_nvp("dInterpolationTolerance2", profile.dInterpolationTolerance2);
    ar& make_nvp("dMaxProbeSpeed", profile.dMaxProbeSpeed);
}

}  // namespace boost::serialization

// The whole file as text; false with the reason.
bool ReadProfileFile(const std::string& path, std::string& text, std::string& problem);
// Replaces the file with `text`; raises "ofs.good()" when it cannot be written.
void WriteProfileFile(const std::string& path, const std::string& text);

// Whether the archive's closing tag follows where `in` stands in `text`, after
// white space only; false when `in` has failed or reached the end.
bool ClosingTagFollows(const std::string& text, std::istream& in);

// Reads `profile` from the archive at `path`; false with the archive's message.
template <class Profile>
bool LoadProfileArchive(const std::string& path, const char* rootName, Profile& profile, std::string& problem)
{
    std::string text;
    if (!ReadProfileFile(path, text, problem)) return false;
    try {
        std::istringstream in(text);
        in.imbue(std::locale::classic());
        boost::archive::xml_iarchive archive(in);
        archive >> boost::serialization::make_nvp(rootName, profile);
        // The archive's destructor reads the closing tag, and a failure there would
        // end the process. So the tag is checked here, and a file without it is
        // refused while the archive still lives: its destructor then reads nothing.
        if (!ClosingTagFollows(text, in)) throw std::runtime_error("the closing tag is missing");
        return true;
    } catch (const std::exception& e) {
        problem = e.what();
        return false;
    }
}

// The archive text of `profile`; an archive error raises "Can't write to '%s': %s."
// with `profileName`.
template <class Profile>
std::string ProfileArchiveText(const char* rootName, const Profile& profile, const std::string& profileName)
{
    try {
        std::ostringstream out;
        out.imbue(std::locale::classic());
        {
            boost::archive::xml_oarchive archive(out);
            archive << boost::serialization::make_nvp(rootName, profile);
        }
        return out.str();
    } catch (const std::exception& e) {
        RaiseError("Can't write to '%s': %s.", profileName, e.what());
    }
}

/*
 * Asks the global translation engine for a text, calling GetString only once FindEntry has found
 * the id.
 */
#include "ui/video/video_texts.h"

#include "foundation/translation/trans_engine.h"

namespace ui {

std::string VideoText(uint32_t id, const std::string& english)
{
    const cTransEngine& engine = GlobalTransEngine();
    return engine.FindEntry(id) != nullptr ? engine.GetString(id) : english;
}

}  // namespace ui

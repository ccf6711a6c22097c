#pragma once
// Text pieces shared by the Flash outputs: CR LF text, values quoted for the shell, for an
// ActionScript string literal and for a URL query, and the music file beside a .swf.

#include <cstdint>
#include <string>
#include <string_view>

namespace Vortiq {

// Builds a generated text file line by line; every line ends with CR LF.
class CrLfText {
public:
    void line(std::string_view text = {}) {
        text_ += text;
        text_ += "\r\n";
    }
    // tabs tab characters, then the text.
    void line(int tabs, std::string_view text) {
        text_.append(static_cast<size_t>(tabs > 0 ? tabs : 0), '\t');
        line(text);
    }
    const std::string& text() const { return text_; }
    std::string take() { return std::move(text_); }

private:
    std::string text_;
};

// The text as one word for /bin/sh: between single quotes, each single quote written as
// '\'' so that nothing inside (spaces, $, `, ;, quotes, line breaks) is interpreted.
std::string shellQuoted(std::string_view text);

// The text as the inside of an ActionScript string literal in double quotes: backslash,
// double quote and line breaks escaped, so no value can end the literal.
std::string actionScriptStringText(std::string_view text);

// The text as a URL query value: bytes that would end or change the value (&, =, #, %, +,
// ?, blanks, quotes, angle brackets, controls) are percent-encoded; other bytes, UTF-8
// included, are kept.
std::string urlQueryText(std::string_view text);

// The music file of a single-file output: the file name's trailing ".swf" (any letter
// case) replaced by "_music.mp3", or "_music.mp3" appended when the name has no such
// ending. Folder names are never changed.
std::string swfMusicPath(std::string_view swfPath);

// The Windows colour layout 0x00BBGGRR as the web's 0xRRGGBB.
int64_t webColourValue(int64_t windowsColour);

// True when the text starts with the prefix, letter case ignored (ASCII).
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix);

}  // namespace Vortiq

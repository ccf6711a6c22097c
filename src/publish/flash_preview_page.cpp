// The preview page of the Flash folder form.

#include <string>

#include "publish/flash_builder.h"
#include "publish/flash_text.h"
#include "publish/html5_builder.h"

namespace Vortiq {

namespace {

constexpr std::string_view kPlayerName = "PreviewVir3OZodudi";
constexpr std::string_view kPluginCabinet =
    "http://download.macromedia.com/pub/shockwave/cabs/flash/swflash.cab#version=9,0,0,0";
constexpr std::string_view kPluginPage = "http://www.macromedia.com/go/getflashplayer";
// The browser player of .swf files, served beside the page by rotalux-swfplayer.
constexpr std::string_view kBrowserPlayerFolder = "ruffle/";

// Writes the attribute with a leading space and its value escaped by htmlText, so a quote in the
// value cannot end the attribute.
std::string attribute(std::string_view name, std::string_view value) {
    return " " + std::string(name) + "=\"" + htmlText(value) + "\"";
}

std::string param(std::string_view name, std::string_view value) {
    return "<param" + attribute("name", name) + attribute("value", value) + " />";
}

}  // namespace

// The picture width, plus one border on each side when borders are shown.
int32_t flashPreviewWidth(const FlashPreviewValues& v) {
    return v.imageWidth + (v.showFrameBorder ? 2 * kFlashFrameBorder : 0);
}

// Adds the toolbar and, when shown, the top and bottom borders. The thumbnail strip height is
// added only when there are branches.
int32_t flashPreviewHeight(const FlashPreviewValues& v) {
    return v.imageHeight + kFlashToolbarHeight + (v.showFrameBorder ? 2 * kFlashFrameBorder : 0) +
           (v.hasBranches ? v.stripThumbnailHeight : 0);
}

// Writes the border flag only when borders are off, and the delay only when it is non-zero. For
// folder "my data", borders off, locale LocaleChinese and delay 0, the result is
// target=my%20data&showFrameBorder=false&locale=LocaleChinese.
std::string flashPreviewParameters(const FlashPreviewValues& v) {
    std::string parameters = "target=" + urlQueryText(v.dataFolderName);
    if (!v.showFrameBorder) parameters += "&showFrameBorder=false";
    parameters += "&locale=" + urlQueryText(v.localeClass);
    if (v.autoRotateDelay != 0) parameters += "&autoRotateDelay=" + std::to_string(v.autoRotateDelay);
    return parameters;
}

// The page loads the browser player's script from its folder beside the page, with its config set
// first. It also carries the object/embed pair for a plugin. The same parameters go both into the
// movie URL's query and into FlashVars, so either path gets them.
std::string flashPreviewPageText(const FlashPreviewValues& v) {
    const std::string width = std::to_string(flashPreviewWidth(v)) + "px";
    const std::string height = std::to_string(flashPreviewHeight(v)) + "px";
    const std::string parameters = flashPreviewParameters(v);
    const std::string movie = std::string(kPlayerName) + ".swf?" + parameters;
    CrLfText page;
    page.line("<html lang=\"en\">");
    page.line("<head>");
    page.line("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />");
    page.line("<title>Web 3D show</title>");
    page.line("<style>");
    page.line("body { margin: 0px; overflow:hidden }");
    page.line("</style>");
    page.line("<script type=\"text/javascript\">");
    page.line("window.RufflePlayer = window.RufflePlayer || {};");
    page.line("window.RufflePlayer.config = { publicPath: \"" + std::string(kBrowserPlayerFolder) +
              "\", autoplay: \"on\", unmuteOverlay: \"hidden\", splashScreen: false, letterbox: \"off\", "
              "allowScriptAccess: true };");
    page.line("</script>");
    page.line("<script type=\"text/javascript\" src=\"" + std::string(kBrowserPlayerFolder) + "ruffle.js\"></script>");
    page.line("</head>");
    page.line("<body scroll=\"no\">");
    page.line("<object" + attribute("classid", "clsid:D27CDB6E-AE6D-11cf-96B8-444553540000") +
              attribute("id", kPlayerName) + attribute("width", width) + attribute("height", height) +
              attribute("codebase", kPluginCabinet) + ">");
    page.line(1, param("movie", movie));
    page.line(1, param("quality", "high"));
    page.line(1, param("bgcolor", "#869ca7"));
    page.line(1, param("allowScriptAccess", "always"));
    page.line(1, param("allowFullScreen", "true"));
    page.line(1, param("FlashVars", parameters));
    page.line(1, "<embed" + attribute("src", movie) + attribute("quality", "high") + attribute("bgcolor", "#869ca7") +
                     attribute("width", width) + attribute("height", height) + attribute("name", kPlayerName) +
                     attribute("align", "middle") + attribute("play", "true") + attribute("loop", "false") +
                     attribute("allowScriptAccess", "always") + attribute("allowFullScreen", "true") +
                     attribute("type", "application/x-shockwave-flash") + attribute("pluginspage", kPluginPage) +
                     "></embed>");
    page.line("</object>");
    page.line("</body>");
    page.line("</html>");
    return page.take();
}

}  // namespace Vortiq

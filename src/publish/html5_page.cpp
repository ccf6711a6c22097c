// The HTML5 page's text and the escaping of the values placed in it.

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>

#include "core/string_table.h"
#include "publish/html5_builder.h"

namespace Vortiq {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
// Height of the viewer's button row under the picture; the embed code makes room for it.
constexpr int32_t kToolbarHeight = 40;
constexpr int32_t kLensRadius = 200;
constexpr int32_t kAutoRotateSpeed = 8;

constexpr int kPageTitle = 314;
constexpr int kAutoRotateTitle = 315;
constexpr int kManualRotateTitle = 316;
constexpr int kMagnifierTitle = 317;

class PageWriter {
public:
    void line(std::string_view text) {
        text_ += text;
        text_ += kLineEnd;
    }
    template <typename... Parts>
    void line(std::string_view first, const Parts&... rest) {
        text_ += first;
        ((text_ += rest), ...);
        text_ += kLineEnd;
    }
    std::string take() { return std::move(text_); }

private:
    std::string text_;
};

std::string addressText(std::string_view path);

void writeHead(PageWriter& page, const Html5PageValues& v) {
    page.line("<html>");
    page.line("<head>");
    page.line("\t<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />");
    page.line("\t<!--[if IE]><script type=\"text/javascript\" src=\"common/scripts/excanvas.js\"></script><![endif]-->");
    page.line("\t<title>", htmlText(rotalux::loadString(kPageTitle)), "</title>");
    page.line("\t<meta name=\"author\" content=\"", htmlText(v.authorAddress), "\" />");
    for (std::string_view script : {"commons", "vr"})
        page.line("\t<script type=\"text/javascript\" src=\"common/scripts/", script, ".js\" charset=\"utf-8\"></script>");
    // The first picture is fetched while the scripts load instead of after them;
    // the viewer then shows it from the cache as soon as it starts. Its address is the
    // one the viewer asks for, byte for byte, or the browser would fetch it twice.
    page.line("\t<link rel=\"preload\" as=\"image\" href=\"", htmlText(addressText(v.filesFolderName + "/small/")),
              "0.jpg\" />");
    // Without an icon of its own the browser asks the server for one that does not exist.
    page.line("\t<link rel=\"icon\" href=\"data:,\" />");
}

// Height of the viewer's strip of branch thumbnails (bordered, 5 pixels apart, 4 above and
// below, in as many rows as the picture's width needs); none without branches.
int64_t stripHeight(const Html5PageValues& v) {
    if (v.branches.empty()) return 0;
    const int64_t thumbnailWidth = Html5Builder::kBranchThumbnailWidth;
    const int64_t thumbnailHeight = std::max<int64_t>(1, thumbnailWidth * v.height / std::max(1, v.width));
    const int64_t perRow = std::max<int64_t>(1, (v.width + 5) / (thumbnailWidth + 2 + 5));
    const auto rows = (static_cast<int64_t>(v.branches.size()) + perRow - 1) / perRow;
    return rows * (thumbnailHeight + 2) + (rows - 1) * 5 + 8;
}

// The branches for the viewer, one object a line; a page without branches has no such variable.
void writeBranches(PageWriter& page, const Html5PageValues& v, const std::string& files) {
    if (v.branches.empty()) return;
    page.line("\t\tvar global_branches = [");
    for (size_t k = 0; k < v.branches.size(); ++k) {
        const Html5Branch& b = v.branches[k];
        const std::string set = files + "/" + html5BranchFolderName(k + 1) + "/";
        page.line("\t\t\t{ name: '", javaScriptStringText(b.name), "', at: ", std::to_string(b.rootPicture),
                  ", trigger: '", b.trigger, "', zone: [", std::to_string(b.zoneX), ", ", std::to_string(b.zoneY), ", ",
                  std::to_string(b.zoneWidth), ", ", std::to_string(b.zoneHeight), "], last: ", std::to_string(b.lastIndex),
                  ", small: '", set, "small/#.jpg', big: '", set, "big/#.jpg', thumbnail: '", set, "thumbnail.jpg' }",
                  k + 1 < v.branches.size() ? "," : "");
    }
    page.line("\t\t];");
}

void writeScript(PageWriter& page, const Html5PageValues& v) {
    const std::array<std::pair<std::string_view, std::string>, 14> variables{{
        {"global_clockwise", "false"},
        {"global_auto_rotate", "true"},
        {"global_zoom", std::to_string(v.enlargeScale)},
        {"global_lensRadius", std::to_string(kLensRadius)},
        {"global_image_width", std::to_string(v.width)},
        {"global_image_height", std::to_string(v.height)},
        {"global_src_image_width", std::to_string(v.enlargeScale * v.width)},
        {"global_src_image_height", std::to_string(v.enlargeScale * v.height)},
        {"global_auto_ratate_speed", std::to_string(kAutoRotateSpeed)},
        {"global_toolbar_height", std::to_string(kToolbarHeight)},
        {"global_mode_auto_rotate", "1"},
        {"global_mode_manual_rotate", "2"},
        {"global_mode_magnify", "3"},
        {"_vr", "null"},
    }};
    page.line("\t<script type=\"text/javascript\">");
    for (const auto& [name, value] : variables) page.line("\t\tvar ", name, " = ", value, ";");
    const std::string files = javaScriptStringText(v.filesFolderName);
    writeBranches(page, v, files);
    page.line("\t\tfunction load() {");
    // Set as text, not markup: the page's own address may hold "&" or "'", which markup
    // would turn into something else.
    page.line("\t\t\tdocument.getElementById(\"iframe_string\").textContent = '<iframe src=\"' + location.href + '\" width=\"",
              std::to_string(v.width), "\" height=\"", std::to_string(v.height + kToolbarHeight + stripHeight(v)),
              "\" scrolling=\"no\" frameborder=\"0\"></iframe>';");
    page.line("\t\t\tvar VRoptions = { invert: global_clockwise, autoPlay: global_auto_rotate, fps: global_auto_ratate_speed",
              v.branches.empty() ? "" : ", branches: global_branches", " };");
    page.line("\t\t\t_vr = new VR('viewer', '", files, "/small/#.jpg', '", files, "/big/#.jpg', ",
              std::to_string(v.lastIndex), ", VRoptions);");
    page.line("\t\t}");
    page.line("\t</script>");
    page.line("</head>");
}

// The viewer script draws the icons, so the page asks the server for none.
void writeButton(PageWriter& page, std::string_view id, int title, std::string_view prefix) {
    const std::string p(prefix);
    page.line("\t\t\t\t<img id=\"", id, "\" width=\"24\" height=\"24\" border=\"0\" title=\"", htmlText(rotalux::loadString(title)), "\"",
              " onmouseover=\"_vr.", p, "onMouseOver()\" onmouseout=\"_vr.", p, "onMouseOut()\"",
              " onmousedown=\"_vr.", p, "onMouseDown()\" onclick=\"_vr.", p, "onMouseClick()\" />");
}

void writeBody(PageWriter& page) {
    page.line("<body onLoad=\"load()\">");
    page.line("\t<article id=\"main\" class=\"content\">");
    page.line("\t\t<section id=\"showcase\">");
    page.line("\t\t\t<div id=\"viewer\" align=\"center\"></div>");
    page.line("\t\t\t<div align=\"center\">");
    // Each button carries its own function's title (the automatic one "自动旋转").
    writeButton(page, "btnAutoRot", kAutoRotateTitle, "autoRot_");
    writeButton(page, "btnManualRot", kManualRotateTitle, "manualRot_");
    writeButton(page, "btnMagnifier", kMagnifierTitle, "magnifier_");
    page.line("\t\t\t</div>");
    page.line("\t\t\t<div align=\"left\" style=\"padding-top:100px\"></div>");
    page.line("\t\t\t<div align=\"center\" style=\"border:1px solid black;font-family:verdana;color:#3366ff;font-weight:bold\">");
    page.line("\t\t\t\t<div id=\"iframe_string\"></div>");
    page.line("\t\t\t</div>");
    page.line("\t\t</section>");
    page.line("\t</article>");
    page.line("</body>");
    page.line("</html>");
}

// A relative path as the viewer turns it into an address (commons.js pictureUrl: the
// browser's encodeURI, then "#" and "?" encoded too).
std::string addressText(std::string_view path) {
    static constexpr std::string_view kept = "-_.!~*'();,/:@&=+$";
    std::string address;
    for (char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) && byte < 0x80) {
            address += c;
        } else if (kept.find(c) != std::string_view::npos) {
            address += c;
        } else {
            char code[4];
            std::snprintf(code, sizeof code, "%%%02X", static_cast<unsigned>(byte));
            address += code;
        }
    }
    return address;
}

// U+2028 and U+2029 end a line inside a JavaScript string in older engines.
bool isJavaScriptLineSeparator(std::string_view text, size_t i) {
    return text.substr(i, 2) == "\xE2\x80" && i + 2 < text.size() &&
           (text[i + 2] == '\xA8' || text[i + 2] == '\xA9');
}

}  // namespace

std::string html5PageText(const Html5PageValues& values) {
    PageWriter page;
    writeHead(page, values);
    writeScript(page, values);
    writeBody(page);
    return page.take();
}

std::string html5FilesFolderName(std::string_view pageName) {
    constexpr std::string_view from = ".html", to = "_files";
    std::string name;
    for (size_t i = 0; i < pageName.size();) {
        if (pageName.substr(i, from.size()) == from) {
            name += to;
            i += from.size();
        } else {
            name += pageName[i++];
        }
    }
    return name;
}

std::string javaScriptStringText(std::string_view text) {
    std::string escaped;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
            case '\\': escaped += "\\\\"; continue;
            case '\'': escaped += "\\'"; continue;
            case '"': escaped += "\\\""; continue;
            case '\n': escaped += "\\n"; continue;
            case '\r': escaped += "\\r"; continue;
            // Hex escapes keep "</script>" and "<!--" out of the script element.
            case '<': escaped += "\\x3C"; continue;
            case '>': escaped += "\\x3E"; continue;
            case '&': escaped += "\\x26"; continue;
            default: break;
        }
        if (static_cast<unsigned char>(c) < 0x20) {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02X", static_cast<unsigned>(c));
            escaped += code;
        } else if (isJavaScriptLineSeparator(text, i)) {
            escaped += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            i += 2;
        } else {
            escaped += c;
        }
    }
    return escaped;
}

std::string htmlText(std::string_view text) {
    std::string escaped;
    for (char c : text) {
        switch (c) {
            case '&': escaped += "&amp;"; break;
            case '<': escaped += "&lt;"; break;
            case '>': escaped += "&gt;"; break;
            case '"': escaped += "&quot;"; break;
            case '\'': escaped += "&#39;"; break;
            default: escaped += c;
        }
    }
    return escaped;
}

}  // namespace Vortiq

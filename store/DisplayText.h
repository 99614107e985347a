#pragma once
// What a stored title, nickname or body looks like on the site. The archive
// keeps titles and nicknames as they stood in the page's HTML, character
// references and all, and bodies as the parser cleaned them up (tags gone;
// &nbsp; &gt; &lt; and, last, &amp; replaced; a CR LF for each line break and
// a lone CR for each line end of the page source). Stored texts are never
// changed: everything that shows or writes out one of them decodes it here.
// All texts are UTF-8.
#include <string>
#include <string_view>

// A title or nickname with every character reference decoded once: the named
// ones of HTML 4 and &apos;, "&#NNN;", "&#xHH;". "&amp;lt;" gives "&lt;". A
// reference without its ';', with an unknown name, or with a number that is
// 0, a surrogate, above U+10FFFF or absurdly long stays as it is.
std::string DisplayLabel(std::string_view stored);
// The same into `out` (replacing its text, reusing its storage).
void AssignDisplayLabel(std::string& out, std::string_view stored);

// A body with the references the cleanup left decoded (&quot;, &apos;,
// numeric ones, the other named ones) but never &nbsp; &gt; &lt; &amp;: those
// are text the body really held ("&amp;lt;" in the page is "&lt;" here). Each
// CR LF becomes LF and each lone CR is dropped.
std::string DisplayBody(std::string_view stored);
// The same into `out` (replacing its text, reusing its storage).
void AssignDisplayBody(std::string& out, std::string_view stored);

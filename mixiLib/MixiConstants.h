#pragma once
// The site's fixed endpoints and request texts. The page addresses live with
// the page patterns (ListPageParams, MessagePageParams).
#include <cstdint>
#include <string>

struct MixiConstants {
  std::wstring hostName;
  std::uint16_t port;
  std::wstring postVerb;
  std::wstring getVerb;
  std::wstring loginPath;
  std::string loginField1;   // narrow: they go into the form body
  std::string loginField2;
  std::string loginTail;
  std::string successMarker; // the sign-in answer's refresh to the check page
};

// Built once: WebClientInit builds it at program start, before any thread;
// read-only afterwards.
const MixiConstants& MixiService();

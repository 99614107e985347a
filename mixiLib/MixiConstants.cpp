/*
 * Returns one function-local static holding the site's fixed connection and sign-in texts, built
 * on the first call and shared afterwards.
 */
#include "mixiLib/MixiConstants.h"

const MixiConstants& MixiService() {
  static const MixiConstants constants{
      L"mixi.jp",
      80,
      L"POST",
      L"GET",
      L"/login.pl",
      "email=",
      "&password=",
      "&next_url=/home.pl&sticky=on",
      "<meta http-equiv=\"refresh\" content=\"0;url=/check.pl?n=%2Fhome.pl\">",
  };
  return constants;
}

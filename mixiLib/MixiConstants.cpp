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
      L"/list_message.pl?page=",
      L"/view_message.pl?id=",
      L"&box=inbox",
      L"&box=outbox",
  };
  return constants;
}

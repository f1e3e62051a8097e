#include "Notices.h"

#include <string.h>

#include "RunLimits.h"

namespace zeltophp {
namespace {

std::string secondsText(uint32_t ms) {
  std::string s = std::to_string(ms / 1000);
  if (uint32_t frac = ms % 1000) {
    std::string f = std::to_string(1000 + frac).substr(1);
    while (f.back() == '0') f.pop_back();
    s += "," + f;
  }
  // "с" needs no plural form, as "секунда/секунды/секунд" would.
  return s + " с";
}

std::string signalText(int sig) {
  const char* name = sigdescr_np(sig);
  return "сигнал " + std::to_string(sig) + (name ? std::string(", ") + name : std::string());
}

}  // namespace

std::string notice(const std::string& text) { return "<br />\n<b>Fatal error</b>:  " + text + "<br />\n"; }

std::string stoppedNotice() { return notice("Скрипт остановлен пользователем"); }

std::string timedOutNotice(uint32_t limit_ms) {
  return notice("Скрипт остановлен: он выполнялся дольше предела времени в " + secondsText(limit_ms));
}

std::string crashedNotice(int sig) {
  return notice("Движок PHP аварийно завершился при выполнении скрипта (" + signalText(sig) +
                "), выполнение остановлено");
}

std::string outOfMemoryNotice() {
  return notice("Не хватило памяти: выполнение достигло предела адресного пространства в " +
                std::to_string(runAddressSpaceCap() >> 20) + " МиБ и было остановлено");
}

}  // namespace zeltophp

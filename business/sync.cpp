/*
 * Answers a fixed status with sync unavailable and disabled, where only the computer's name is
 * looked up; the database lock is taken and released beforehand, and failing to get it is the one
 * error.
 */
#include "business/sync.h"

#include "extras.h"

Result<OJson> sync_status(AppDb& db) {
  {
    auto g = db_lock(db);
    if (!g) return std::move(g).take_error();
  }
  OJson s = OJson::object();
  s["available"] = false;
  s["enabled"] = false;
  s["folder"] = "";
  s["me"] = "";
  s["meName"] = device_name();
  s["openSince"] = "";
  s["devices"] = OJson::array();
  s["max"] = 2;
  s["otherOpen"] = nullptr;
  s["lastAt"] = "";
  s["lastAction"] = "";
  s["lastError"] = "";
  s["mergedAt"] = "";
  s["mergedFrom"] = "";
  s["mergedAuto"] = 0;
  s["conflicts"] = OJson::array();
  s["behind"] = false;
  s["arriving"] = nullptr;
  return s;
}

// The command sets the dispatcher's gates test, each a fixed list.
#include "viewer/commands/dispatcher.h"

namespace commands::dispatch {

namespace {
bool In(unsigned id, unsigned lo, unsigned hi) { return id >= lo && id <= hi; }
}  // namespace

bool IsListMutating(unsigned id) {
  if (In(id, 10030, 10037)) return true;
  switch (id) {
    case 40102: case 40103: case 40104: case 40152: case 40153: case 40160: case 40166: case 40167:
    case 40169: case 40204: case 40241:
      return true;
    default:
      return false;
  }
}

bool IsContainerRefused(unsigned id) {
  if (In(id, 10082, 10089) || In(id, 41200, 41232)) return true;
  switch (id) {
    case 40102: case 40103: case 40104: case 40120: case 40121: case 40152: case 40153: case 40159:
    case 40183: case 40214: case 40240: case 41234:
      return true;
    default:
      return false;
  }
}

bool IsExplorerBusyRefused(unsigned id) {
  switch (id) {
    case 40102: case 40103: case 40104: case 40169: case 40183: case 40240: case 40241:
      return true;
    default:
      return false;
  }
}

bool IsUndoBusyRefused(unsigned id) {
  if (In(id, 10082, 10089)) return true;
  switch (id) {
    case 10078: case 40102: case 40103: case 40104: case 40133: case 40152: case 40153: case 40159:
    case 40166: case 40167: case 40183: case 40240: case 40241:
      return true;
    default:
      return false;
  }
}

bool IsImageOnly(unsigned id) {
  switch (id) {
    case 10078: case 40100: case 40139: case 40145: case 40146: case 40147: case 40151: case 40161:
      return true;
    default:
      return false;
  }
}

bool IsExplorerModal(unsigned id) {
  if (In(id, 40144, 40147)) return true;
  switch (id) {
    case 40097: case 40098: case 40104: case 40105: case 40107: case 40120: case 40121: case 40127:
    case 40132: case 40133: case 40150: case 40159: case 40161: case 40166: case 40167: case 40214:
    case 41232: case 41233:
      return true;
    default:
      return false;
  }
}

bool IsUnassigned(unsigned id) {
  return In(id, 10004, 10009) || In(id, 10014, 10019) || In(id, 10053, 10069) || id == 10093 ||
         In(id, 40019, 40096) || id == 40109 || id == 40119 || In(id, 40140, 40143) || id == 40189 ||
         id == 40194 || id == 40205 || id == 40218 || id == 40219;
}

}  // namespace commands::dispatch

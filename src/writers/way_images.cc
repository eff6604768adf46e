/*
 * Builds the definition keys of one image layer and collects their values into three lists. The
 * two tables below supply the key parts, and the lists are filled in table order.
 */
#include "writers/way_images.h"

#include "definitions/datobj.h"
#include "utils/strformat.h"

const char* const WAY_DIRECTION_NAMES[26] = {
    "-",    "n",    "e",     "ne",   "s",    "ns",   "se",   "nse",  "w",
    "nw",   "ew",   "new",   "sw",   "nsw",  "sew",  "nsew", "nse1", "new1",
    "nsw1", "sew1", "nsew1", "nse2", "new2", "nsw2", "sew2", "nsew2",
};

const int WAY_SLOPE_INDICES[4] = {3, 6, 9, 12};

namespace {

// "<base>" or "<base>[<season>]".
std::string with_season(std::string base, int season) {
  // The season goes last, after the name or number: "frontimage[ns][1]" for season 1.
  if (season != NO_SEASON) base += strformat("[%d]", season);
  return base;
}

} // namespace

way_image_lists_t collect_way_images(const datobj_t& obj, const char* prefix, int connection_count, int season) {
  way_image_lists_t lists;
  for (int i = 0; i < connection_count; i++) {
    lists.connections.append(obj.get(with_season(strformat("%simage[%s]", prefix, WAY_DIRECTION_NAMES[i]), season)));
  }
  for (int index : WAY_SLOPE_INDICES) {
    lists.slopes.append(obj.get(with_season(strformat("%simageup[%d]", prefix, index), season)));
  }
  // The same four indices become names here: 3, 6, 9 and 12 read diagonal[ne], [se], [nw] and
  // [sw], while slopes keep the number, as in imageup[3].
  for (int index : WAY_SLOPE_INDICES) {
    lists.diagonals.append(obj.get(with_season(strformat("%sdiagonal[%s]", prefix, WAY_DIRECTION_NAMES[index]), season)));
  }
  return lists;
}

#ifndef PAKSMITH_WRITERS_WAY_IMAGES_H
#define PAKSMITH_WRITERS_WAY_IMAGES_H

// Image positions shared by ways and way objects. A tile's connection image
// sits at the index of its connection set; slopes and diagonals use four fixed
// positions. Every entry of a list is collected whether its key is present or
// not, so every list has its full length and an image is known by its place.

#include <string>

#include "utils/slist_tpl.h"

class datobj_t;

// The 26 connection names in index order. For the first sixteen the index is
// the sum of the connected directions: north 1, east 2, south 4, west 8.
extern const char* const WAY_DIRECTION_NAMES[26];
constexpr int SHORT_CONNECTION_COUNT = 16;
constexpr int LONG_CONNECTION_COUNT = 26;

// The connection indices of the four slope and diagonal positions, in list order.
extern const int WAY_SLOPE_INDICES[4];

// The connection, slope and diagonal image references of one layer.
struct way_image_lists_t {
  slist_tpl<std::string> connections;
  slist_tpl<std::string> slopes;
  slist_tpl<std::string> diagonals;
};

// No season index in the keys.
constexpr int NO_SEASON = -1;

// Collects one layer's lists from the keys "<prefix>image[<name>]",
// "<prefix>imageup[<number>]" and "<prefix>diagonal[<name>]", each followed by
// "[<season>]" unless `season` is NO_SEASON. `connection_count` is 16 or 26.
way_image_lists_t collect_way_images(const datobj_t& obj, const char* prefix, int connection_count, int season);

#endif

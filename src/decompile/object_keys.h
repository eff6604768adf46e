#ifndef PAKSMITH_DECOMPILE_OBJECT_KEYS_H
#define PAKSMITH_DECOMPILE_OBJECT_KEYS_H

// Keys several object types share, given back in one place each (the
// inverses of writers/writer_helpers.h), and the decompiler of every type.

#include <cstdint>
#include <string>

#include "decompile/object_text.h"

// name and copyright from the TEXT children `first` and `first + 1`.
void names(object_text_t& text, const node_view_t& node, size_t first);
// intro_year, intro_month, retire_year, retire_month from two month counts.
void date_pair(object_text_t& text, uint16_t intro, uint16_t retire);
// The same from the layout's "intro date" and "retire date" fields.
void dates(object_text_t& text, const node_view_t& node, const node_layout_t& layout);
// A way type by its name. A key the writer requires is written even for
// type 0 ("none"); an optional one is left out then. A number no name gives
// is kept.
void way_type(object_text_t& text, const node_view_t& node, const char* key, uint8_t number, bool required = true);
// The `sound` key of vehicles and crossings from the stored number and the
// sound name stored after the fields (empty when there is none).
void sound_key(object_text_t& text, const node_view_t& node, uint8_t number, const std::string& name);
// cursor and icon from an object's CURS child. `must_show`: the object writes
// the CURS child only when one of the keys is given, so one is given even when
// both images are empty.
void cursor(object_text_t& text, const node_view_t& owner, const node_view_t& curs, bool must_show);
// A `climates` value giving `set` (bits 0 to 7), "no climate" for none; a set
// with other bits is kept. Written unless it equals `default_set`.
void climates(object_text_t& text, const node_view_t& node, uint16_t set, int32_t default_set);

void decompile_good(object_text_t& text, const node_view_t& node);
void decompile_vehicle(object_text_t& text, const node_view_t& node);
void decompile_way(object_text_t& text, const node_view_t& node);
void decompile_way_obj(object_text_t& text, const node_view_t& node);
void decompile_bridge(object_text_t& text, const node_view_t& node);
void decompile_tunnel(object_text_t& text, const node_view_t& node);
void decompile_crossing(object_text_t& text, const node_view_t& node);
void decompile_roadsign(object_text_t& text, const node_view_t& node);
void decompile_building(object_text_t& text, const node_view_t& node);
void decompile_factory(object_text_t& text, const node_view_t& node);
void decompile_tree(object_text_t& text, const node_view_t& node);
void decompile_groundobj(object_text_t& text, const node_view_t& node);
void decompile_ground(object_text_t& text, const node_view_t& node);
void decompile_citycar(object_text_t& text, const node_view_t& node);
void decompile_pedestrian(object_text_t& text, const node_view_t& node);
void decompile_skin(object_text_t& text, const node_view_t& node);
void decompile_sound(object_text_t& text, const node_view_t& node);

#endif

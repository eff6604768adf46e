// compile/: PAK: the ROOT writer, sheet plan, depfiles, output names, input file search, writer table.
//
// The registration order of every writer, in one list. The position of a
// writer here is part of the program's contract: it decides which writer keeps
// a key when two claim it, and `registry_test` checks the list is complete.

#include "compile/writer_list.h"

#include "compile/root_writer.h"
#include "images/image_writer.h"
#include "images/imagelist2d_writer.h"
#include "images/imagelist_writer.h"
#include "nodes/obj_writer.h"
#include "nodes/text_writer.h"
#include "nodes/xref_writer.h"
#include "writers/bridge_writer.h"
#include "writers/building_writer.h"
#include "writers/citycar_writer.h"
#include "writers/crossing_writer.h"
#include "writers/factory_writer.h"
#include "writers/good_writer.h"
#include "writers/ground_writer.h"
#include "writers/groundobj_writer.h"
#include "writers/pedestrian_writer.h"
#include "writers/roadsign_writer.h"
#include "writers/skin_writer.h"
#include "writers/sound_writer.h"
#include "writers/tile_writer.h"
#include "writers/tree_writer.h"
#include "writers/tunnel_writer.h"
#include "writers/vehicle_writer.h"
#include "writers/way_obj_writer.h"
#include "writers/way_writer.h"

namespace {

// Gathers the static instance of every writer into one constant table and feeds that table to the
// writer framework. Each entry holds only the address of an instance and a flag, so the table does
// not depend on those instances being constructed first. The begin and end functions expose the
// table as a half-open pointer range, and register_all_writers walks that range from front to
// back, passing both values of an entry to obj_writer_t::register_writer. Entries are therefore
// registered in exactly the order they stand here.
const writer_entry_t WRITERS[] = {
    {&text_writer_t::instance, false},
    {&image_writer_t::instance, false},
    {&imagelist_writer_t::instance, false},
    {&imagelist2d_writer_t::instance, false},
    {&root_writer_t::instance, false},
    {&xref_writer_t::instance, false},
    {&sound_writer_t::instance, true},
    {&menuskin_writer_t::instance, true},
    {&cursorskin_writer_t::instance, true},
    {&symbolskin_writer_t::instance, true},
    {&miscimages_writer_t::instance, true},
    {&good_writer_t::instance, true},
    {&ground_writer_t::instance, true},
    {&way_writer_t::instance, true},
    {&way_obj_writer_t::instance, true},
    {&crossing_writer_t::instance, true},
    {&bridge_writer_t::instance, true},
    {&tunnel_writer_t::instance, true},
    {&field_writer_t::instance, true},
    {&groundobj_writer_t::instance, true},
    {&smoke_writer_t::instance, true},
    {&building_writer_t::instance, true},
    {&tile_writer_t::instance, false},
    {&factory_writer_t::instance, true},
    {&factory_supplier_writer_t::instance, false},
    {&factory_product_writer_t::instance, false},
    {&factory_smoke_writer_t::instance, false},
    {&factory_field_group_writer_t::instance, false},
    {&factory_field_class_writer_t::instance, false},
    {&vehicle_writer_t::instance, true},
    {&roadsign_writer_t::instance, true},
    {&citycar_writer_t::instance, true},
    {&pedestrian_writer_t::instance, true},
    {&tree_writer_t::instance, true},
};

} // namespace

const writer_entry_t* writer_list_begin() { return WRITERS; }
// The size is taken from the array itself, so a new entry needs no count changed. The result
// points one past the last entry and must not be dereferenced.
const writer_entry_t* writer_list_end() { return WRITERS + sizeof WRITERS / sizeof WRITERS[0]; }

void register_all_writers() {
  static bool done = false;
  if (done) return;
  // Set before the loop, so a call made while the writers are being registered returns at once. It
  // is a plain bool without a lock, so the first call belongs on a single thread.
  done = true;
  for (const writer_entry_t* w = writer_list_begin(); w != writer_list_end(); ++w) {
    obj_writer_t::register_writer(w->writer, w->by_keyword);
  }
}

#ifndef PAKSMITH_SHOW_SHOW_PAGE_H
#define PAKSMITH_SHOW_SHOW_PAGE_H

// show/: SHOW: the web page of the objects of pak files and their images.
//
// The web page of SHOW: index.html, one stylesheet and the pictures of every
// object's images, written into one folder. The page needs nothing from
// outside and works from file://; its only script narrows the list by a filter
// text, and everything else works without it.

#include <memory>
#include <string>
#include <vector>

#include "nodes/pak_reader.h"
#include "nodes/pak_tree.h"

// One pak file read for the page; the tree points into the reader's bytes.
struct shown_pak_t {
  std::string path;
  uint32_t version = 0;
  pak_reader_t reader;
  pak_tree_t tree;
};

// Why a page could not be made: an image of the pak file `pak` that cannot be
// decoded (`pak` set; exit status 1), images too large to draw (status 1), or
// a file of the page that cannot be written (status 3).
struct show_error_t {
  std::string pak;
  std::string what;
  int status = 3;
};

// The page's stylesheet, written beside index.html.
constexpr const char SHOW_STYLESHEET[] = "show.css";
// The first line of every index.html SHOW writes; a folder whose index.html
// begins with it holds an earlier page and may be replaced.
constexpr const char SHOW_PAGE_MARK[] = "<!DOCTYPE html><!-- paksmith SHOW -->";

// SHOW: a web page of the objects of the pak files `names` (searched as for
// LIST) in the folder `folder` (ending in "/"), written into a temporary
// folder and renamed at the end; images on squares of `tile_size` pixels, or
// of an estimate when 0; the pictures drawn on `jobs` threads. Returns the
// exit status: 1 when a file was damaged or none was found (no page is
// written then), 3 when the page cannot be written.
int show_paks(const std::vector<std::string>& names, const std::string& folder, uint32_t tile_size, unsigned jobs);

// Writes the page of `paks` into `folder` (which ends in "/" and exists),
// their images on squares of `tile_size`, or of each pak's estimated size
// when it is 0; the pictures are drawn on `jobs` threads. Throws show_error_t.
void write_show_page(const std::vector<std::unique_ptr<shown_pak_t>>& paks, const std::string& folder,
                     uint32_t tile_size, unsigned jobs);


#endif

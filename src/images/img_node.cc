/*
 * Lists the IMG head's fields in stored order, built once.
 */
#include "images/img_node.h"

const node_layout_t& img_node::layout() {
  static const node_layout_t fields(0, {&X, &Y, &W, &FORMAT, &H, &FLAG});
  return fields;
}

/*
 * Defines the run's shared settings with the values they start from.
 */
#include "utils/run_settings.h"

std::string dat_dir;
int tile_size = 64;
unsigned reading_threads = 1;
bool progress_lines = true;

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <random>
#include <string>

#include "definitions/datobj.h"
#include "compile/root_writer.h"
#include "compile/writer_list.h"
#include "nodes/obj_node.h"
#include "nodes/obj_writer.h"
#include "nodes/pak_format.h"
#include "nodes/pak_output.h"
#include "support/failing_output.h"
#include "support/test_support.h"
#include "utils/run_outcome.h"

namespace {

TEST(PakOutput, FileHandedOnInPiecesHoldsTheSameBytesAsMemory) {
  // Writes at random places, as node writing does them: mostly at the end,
  // some far behind it (headers and counts filled in late), some straddling
  // what was handed on already, some past the end leaving a gap of zeros.
  // Buffers of a few bytes make every write cross a piece boundary. Now and
  // then an object begins (keep_from), at the end or, as a test of the
  // arithmetic, anywhere; a small cap on the held bytes makes large objects
  // be handed on all the same.
  // The same with the pieces written by a thread of the output's own.
  struct setting_t {
    size_t buffer_bytes, max_held;
    bool keep, background;
  };
  for (setting_t setting : {setting_t{1, 1 << 20, false, false}, {7, 1 << 20, false, false},
                            {64, 1 << 20, false, false}, {4096, 1 << 20, false, false}, {7, 1 << 20, true, false},
                            {64, 100, true, false}, {4096, 1 << 20, true, false}, {1, 1 << 20, false, true},
                            {7, 1 << 20, true, true}, {64, 100, true, true}, {4096, 1 << 20, true, true}}) {
    size_t buffer_bytes = setting.buffer_bytes;
    SCOPED_TRACE(testing::Message() << buffer_bytes << " " << setting.max_held << " " << setting.keep << " "
                                    << setting.background);
    temp_dir_t dir;
    file_output_t file(buffer_bytes, setting.max_held);
    file.write_in_background(setting.background);
    ASSERT_TRUE(file.open(dir / "out.pak"));
    pak_output_t memory;
    std::mt19937 engine(static_cast<uint32_t>(buffer_bytes));
    std::vector<uint8_t> data(300);
    // Every holder is let go of by the commit, on whichever thread.
    std::atomic<size_t> given{0}, freed{0};
    for (int i = 0; i < 2000; i++) {
      for (uint8_t& b : data) b = static_cast<uint8_t>(engine());
      size_t length = engine() % 40 + (i % 97 == 0 ? 250 : 0);
      uint64_t size = memory.size();
      uint64_t offset;
      switch (engine() % 4) {
        case 0: offset = size ? engine() % size : 0; break;       // behind the end
        case 1: offset = size + engine() % 20; break;             // a gap
        default: offset = size; break;                             // appended
      }
      if (setting.keep && i % 23 == 0) file.keep_from(i % 3 ? size : engine() % (size + 100));
      if (i % 7 == 0) {
        // Bytes written in place, as image words are: they stay where they
        // lie until the output lets go of their holder, which spoils them
        // before freeing them, so bytes taken from there too late show.
        size_t n = engine() % 1500 + (i % 2 ? 0 : file_output_t::MIN_IN_PLACE_BYTES);
        std::shared_ptr<std::vector<uint8_t>> words(new std::vector<uint8_t>(n), [&freed](std::vector<uint8_t>* w) {
          std::fill(w->begin(), w->end(), uint8_t(0xEE));
          delete w;
          freed++;
        });
        given++;
        for (uint8_t& b : *words) b = static_cast<uint8_t>(engine());
        uint64_t at = size + (i % 3 == 0 ? engine() % 20 : 0);
        memory.write_in_place_at(at, words->data(), n);
        file.write_in_place_at(at, words->data(), n);
        file.keep_until_written(std::move(words));
      } else {
        memory.write_at(offset, data.data(), length);
        file.write_at(offset, data.data(), length);
      }
      ASSERT_EQ(file.size(), memory.size());
    }
    file.commit();
    EXPECT_EQ(freed.load(), given.load());
    EXPECT_EQ(read_file(dir / "out.pak"), memory.bytes());
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"out.pak"});
  }
}

// Writes a pak of six goods into `out` and commits it.
void write_goods_pak(pak_output_t& out, file_output_t* file) {
  register_all_writers();
  root_writer_t::write_header(out);
  obj_node_t root(node_type::ROOT, 0, nullptr);
  for (int i = 0; i < 6; i++) {
    datobj_t obj;
    obj.put("obj", "good");
    obj.put("name", ("Good number " + std::to_string(i)).c_str());
    obj.put("metric", "tonnes");
    obj_writer_t::dispatch_write(out, root, obj);
    // A node of data written in place, such as an image's words.
    static const std::vector<uint8_t> words = [] {
      std::vector<uint8_t> w(700);
      for (size_t k = 0; k < w.size(); k++) w[k] = static_cast<uint8_t>(k * 7 + 1);
      return w;
    }();
    obj_node_t node(node_type::IMG, static_cast<uint32_t>(words.size()), &root);
    node.write_data_in_place_at(out, words.data(), 0, static_cast<int>(words.size()));
    node.finish(out);
  }
  root.finish(out);
  if (file) file->commit();
}

TEST(PakOutput, AFailedWriteEndsTheRunAndLeavesTheEarlierFile) {
  testing::internal::CaptureStdout();
  pak_output_t memory;
  write_goods_pak(memory, nullptr);
  // Every write to the disk fails once, from the first to the one in the
  // commit, also when a thread of the output's own writes the pieces.
  for (bool background : {false, true}) {
    int failures = 0;
    for (int n = 1;; n++) {
      SCOPED_TRACE(testing::Message() << n << (background ? " in the background" : ""));
      ASSERT_LT(n, 1000) << "the pak file never got written";
      temp_dir_t dir;
      write_file(dir / "out.pak", "the earlier file");
      bool failed = false;
      {
        failing_output_t out(n, ENOSPC, 16, 64);
        out.write_in_background(background);
        ASSERT_TRUE(out.open(dir / "out.pak"));
        try {
          write_goods_pak(out, &out);
        } catch (const output_failed_t& e) {
          failed = true;
          EXPECT_EQ(e.target, dir / "out.pak");
          EXPECT_EQ(e.error, ENOSPC);
          EXPECT_EQ(out.writes(), n) << "the run went on after the failed write";
        }
      }
      EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"out.pak"});
      if (!failed) {
        EXPECT_EQ(read_file(dir / "out.pak"), memory.bytes());
        break;
      }
      EXPECT_EQ(read_text(dir / "out.pak"), "the earlier file");
      failures++;
    }
    EXPECT_GT(failures, 10);
  }
  testing::internal::GetCapturedStdout();
}

} // namespace

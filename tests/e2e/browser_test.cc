// The example pack's SHOW page in a real browser: headless Chromium (Debian's
// package, found on PATH) loads it from file://, with nothing fetched from the
// network. A copy of the page carries a checking script that collects script
// errors and failed loads, makes every image load before the page counts as
// loaded, tries the filter and the
// special-colour toggle, and writes its findings into the DOM, which the
// browser prints. A screenshot of the page is left in the build folder.

#include <gtest/gtest.h>

#include <unistd.h>

#include "support/test_support.h"

namespace {

const std::string EXAMPLES = std::string(PAKSMITH_SOURCE_DIR) + "/examples/";

// Runs before anything of the page: records errors and console errors, and
// reports once the page and all its images are loaded.
const char CHECK_SCRIPT[] = R"(<script>
var problems = [];
window.addEventListener("error", function (e) {
  problems.push(e.message || "cannot load " + (e.target.src || e.target.href));
}, true);
var consoleError = console.error;
console.error = function () {
  problems.push(Array.prototype.join.call(arguments, " "));
  consoleError.apply(console, arguments);
};
// Eager images hold back the load event until they are loaded or broken.
document.addEventListener("DOMContentLoaded", function () {
  Array.prototype.forEach.call(document.images, function (i) { i.loading = "eager"; });
});
window.addEventListener("load", function () {
  var out = document.createElement("pre");
  out.id = "check";
  try {
    var images = Array.prototype.slice.call(document.images);
    var broken = images.filter(function (i) { return !i.complete || i.naturalWidth === 0; });
    var marks = document.querySelector("img.mark");
    var before = marks ? getComputedStyle(marks).display : "";
    document.getElementById("marks").click();
    var after = marks ? getComputedStyle(marks).display : "";
    var filter = document.getElementById("filter");
    filter.value = "tree oak";
    filter.dispatchEvent(new Event("input"));
    var shown = Array.prototype.filter.call(document.querySelectorAll("section.obj"), function (s) {
      return !s.hidden;
    });
    out.textContent = "[images " + images.length + "][broken " + broken.length + "][first broken " +
      (broken.length ? broken[0].src : "") + "][marks " + before + " then " + after + "][filtered " +
      shown.length + " " + (shown.length ? shown[0].dataset.filter : "") + "][stylesheet " +
      getComputedStyle(document.querySelector(".sq")).overflow + "][problems " + problems.join(" | ") + "]";
  } catch (e) {
    out.textContent = "[problems the check failed: " + e + "]";
  }
  document.body.appendChild(out);
});
</script>
)";

std::string chromium_command(const std::string& profile) {
  std::string command = "chromium --headless --disable-gpu --disable-quic --no-first-run "
                        "--disable-background-networking --disable-component-update --disable-sync "
                        "--user-data-dir=" +
                        shell_word(profile);
  if (geteuid() == 0) command += " --no-sandbox";
  return command;
}

// The text between "[<name> " and the next "]" of the check's findings.
std::string finding(const std::string& check, const std::string& name) {
  size_t at = check.find("[" + name + " ");
  if (at == std::string::npos) return "<missing>";
  at += name.size() + 2;
  return check.substr(at, check.find(']', at) - at);
}

TEST(Browser, ExamplePageLoadsEveryImageWithoutErrors) {
  ASSERT_EQ(run_command("command -v chromium", "/").status, 0)
      << "chromium is not installed: run scripts/setup.sh browser (as root it installs Debian's chromium)";
  temp_dir_t dir;
  ASSERT_EQ(run_paksmith({"QUIET", "PAK", dir / "ex.pak", EXAMPLES}, dir.path()).status, 0);
  run_result_t shown = run_paksmith({"QUIET", "SHOW", "ex.pak", "page/"}, dir.path());
  ASSERT_EQ(shown.status, 0) << shown.err;

  std::string html = read_text(dir / "page/index.html");
  size_t head = html.find("<head>");
  ASSERT_NE(head, std::string::npos);
  html.insert(head + 6, CHECK_SCRIPT);
  write_file(dir / "page/check.html", html);

  run_result_t r = run_command(chromium_command(dir / "profile") +
                                   " --enable-logging=stderr --v=0 --virtual-time-budget=20000 --dump-dom " +
                                   shell_word("file://" + dir / "page/check.html"),
                               dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  size_t at = r.out.find("<pre id=\"check\">");
  ASSERT_NE(at, std::string::npos) << "the check did not finish:\n" << r.err;
  const std::string check = r.out.substr(at, r.out.find("</pre>", at) - at);

  EXPECT_GT(std::stoi(finding(check, "images")), 200) << check;
  EXPECT_EQ(finding(check, "broken"), "0") << check;
  EXPECT_EQ(finding(check, "problems"), "") << check;
  EXPECT_EQ(finding(check, "marks"), "none then block") << check;
  EXPECT_EQ(finding(check, "filtered"), "1 tree oak") << check;
  EXPECT_EQ(finding(check, "stylesheet"), "hidden") << check;
  // Nothing the page does reaches the browser's console.
  EXPECT_EQ(r.err.find(":CONSOLE"), std::string::npos) << r.err;

  const std::string screenshot =
      std::string(PAKSMITH_BINARY_DIR) + (testing_windows_exe() ? "/show-example-windows.png" : "/show-example.png");
  unlink(screenshot.c_str());
  r = run_command(chromium_command(dir / "profile2") + " --window-size=1280,2400 --screenshot=" +
                      shell_word(screenshot) + " " + shell_word("file://" + dir / "page/index.html"),
                  dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<uint8_t> png = read_file(screenshot);
  ASSERT_GT(png.size(), 10000u);
  EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
}

} // namespace

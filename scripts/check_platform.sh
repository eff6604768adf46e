#!/bin/sh
# Only src/platform/ may call the operating system: every other file of src/
# reaches it through the platform headers. Lists each OS header included and
# each OS call made outside src/platform/ (comments aside), and fails if any.
# Usage: check_platform.sh [ROOT]   (ROOT holds src/; default: the repository)
set -eu
root=${1:-$(dirname "$0")/..}
cd "$root"

headers='unistd\.h|fcntl\.h|sys/[a-z_/]+\.h|dirent\.h|signal\.h|csignal|strings\.h|sched\.h|pthread\.h|poll\.h|windows\.h|io\.h|direct\.h'
calls='strn?casecmp|strerror(_r)?|fopencookie|funopen|open_memstream|st_mtim|st_mtimespec|mmap|munmap|madvise|sched_getaffinity|getdents(64)?|opendir|fdopendir|readdir|closedir|O_TMPFILE|linkat|sigprocmask|pthread_sigmask|sigaction|fstat|lstat|fchmod|futimens|getpid|isatty|umask|mkstemp|mkdtemp|pread|pwrite|writev|sysconf'

found=$(find src -name '*.cc' -o -name '*.h' | grep -v '^src/platform/' | sort | while read -r file; do
  # Comments and string literals are dropped first, so that prose may name a call.
  sed -e 's://.*$::' -e 's/"[^"]*"//g' "$file" |
    grep -nE "^[[:space:]]*#[[:space:]]*include[[:space:]]*<($headers)>|\\b($calls)\\b|\\bstruct[[:space:]]+stat\\b|(^|[^_[:alnum:]:.>])(stat|unlink|mkdir|rmdir|chmod|kill|signal)[[:space:]]*\\(|(^|[^_[:alnum:]])::(open|close|read|write|stat)[[:space:]]*\\(" |
    sed "s|^|$file:|" || true
done)

# An #include "..." line loses its name to the string rule above; the header
# lines are checked on the file itself.
includes=$(find src -name '*.cc' -o -name '*.h' | grep -v '^src/platform/' | sort |
  xargs grep -nE "^[[:space:]]*#[[:space:]]*include[[:space:]]*<($headers)>" /dev/null || true)

all=$(printf '%s\n%s\n' "$includes" "$found" | grep -v '^$' | sort -u || true)
if [ -n "$all" ]; then
  echo "Operating-system headers or calls outside src/platform/ (use a platform header instead):"
  echo "$all"
  exit 1
fi
echo "No operating-system header or call outside src/platform/."

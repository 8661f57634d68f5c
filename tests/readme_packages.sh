#!/bin/sh
# The README's list of the packages make installs is the Makefile's own:
# PACKAGES for make run and make test, TEST_PACKAGES for make test.
# Usage: readme_packages.sh SOURCE_DIR
set -eu
dir=$1
makefile=$(sed -n 's/^\(TEST_\)\{0,1\}PACKAGES := //p' "$dir/Makefile" | tr ' ' '\n' | grep . | sort)
# The paragraph from the packages' colon to "Nothing else is downloaded.",
# its names in backticks, "make test" left out.
readme=$(tr '\n' ' ' <"$dir/README.md" | sed -n 's/.*when you are not root)://; s/Nothing else is downloaded\..*//p' \
  | grep -o '`[^`]*`' | tr -d '`' | grep -vx 'make test' | sort)
if [ -z "$makefile" ] || [ "$makefile" != "$readme" ]; then
  echo "The README's packages differ from the Makefile's:"
  echo "  Makefile:" $makefile
  echo "  README:  " $readme
  exit 1
fi
echo "README names the $(printf '%s\n' "$makefile" | wc -l) packages make installs"

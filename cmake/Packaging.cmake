# The Debian package of the installation: `cpack -G DEB` in the build tree (or `cpack`, DEB being
# the default generator) writes brindlewave_<version>_<architecture>.deb.

set(CPACK_PACKAGE_NAME brindlewave)
set(CPACK_PACKAGE_VENDOR "The Brindlewave developers")
set(CPACK_PACKAGE_CONTACT "The Brindlewave developers <support@brindlewave.example>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://brindlewave.example.org/")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Change the playback speed of MP3 files in batches")
# Debian shows the description as it stands: one paragraph, lines that fit a terminal.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "Brindlewave makes faster or slower copies of MP3 files, many at a time, with"
    "SoX. Pick a speed, up to twice the original, and a bit rate, and save the"
    "results into one folder or next to each original; tags and cover art are kept."
    "Besides its window it converts from the command line, without a display.")
set(CPACK_STRIP_FILES ON)

set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps names the libraries the program links, Qt among them, with their least versions.
# SoX (with its MP3 format module) and FFmpeg run as processes of their own, out of its sight.
# The local socket (Qt Network), the desktop notice (Qt D-Bus), the preview's sound (Qt Multimedia)
# and TagLib are named as well, so the package asks for them whichever parts of the program link
# them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "sox, libsox-fmt-mp3, ffmpeg, libqt6network6, libqt6dbus6, libqt6multimedia6, libtag1v5")

set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git(/|$)" "/build/" "/build-[^/]*/" "\\\\.user$")

include(CPack)

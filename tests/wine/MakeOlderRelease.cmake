# Makes what the older installer of the installer's tests packs (cmake -P, from tests/wine/CMakeLists.txt):
# the built bundle with its module marked as that version's and a file of its own, which the
# current version does not have, and the build's documents, each marked likewise, so that every file
# an older installation leaves can be told from the current version's.
#   cmake -DVERSION=x.y.z -DBUNDLE=<folder> -DDOCUMENTS=<folder> -DOUTPUT=<folder> -DONLY_FILE=<path in the bundle> -P MakeOlderRelease.cmake

set(bundle "${OUTPUT}/Vorn Tarsel Opto.vst3")
file(REMOVE_RECURSE "${OUTPUT}")
file(COPY "${BUNDLE}/" DESTINATION "${bundle}")

# Bytes after a module's last section are not loaded: the marked module still loads.
file(APPEND "${bundle}/Contents/x86_64-win/Vorn Tarsel Opto.vst3" "\nbuilt as version ${VERSION}\n")
file(WRITE "${bundle}/${ONLY_FILE}" "a file only version ${VERSION} has\n")

foreach(name LICENSE.txt NEWS.txt THIRD-PARTY-NOTICES.txt)
    file(READ "${DOCUMENTS}/${name}" text)
    file(WRITE "${OUTPUT}/documents/${name}" "${text}\n(version ${VERSION})\n")
endforeach()

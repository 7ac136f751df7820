# The fuzz targets: one source each in fuzz/, a seed corpus each in fuzz/corpus/<target>/.
set(TAVO_FUZZ_TARGETS
  init_reply
  strings_game_xml
  strings_json
  plist_sheet
  skeleton_json
  skeleton_atlas
  settings_file
  picture_decode
  picture_name
  session_journal
)
set(TAVO_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})

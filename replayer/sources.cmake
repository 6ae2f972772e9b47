# The replayer's sources, grouped by the stage of the data path they belong
# to: loaders, sequencer, voice, mixer and the player on top. Included by
# the Linux build and the web build, which both compile this one list.
set(replayer_stages loaders sequencer voice mixer player)
list(TRANSFORM replayer_stages PREPEND ${CMAKE_CURRENT_LIST_DIR}/src/ OUTPUT_VARIABLE replayer_stage_dirs)
list(TRANSFORM replayer_stage_dirs APPEND /*.cpp OUTPUT_VARIABLE replayer_globs)
file(GLOB replayer_sources CONFIGURE_DEPENDS ${replayer_globs})

# cmake -DMESSAGE=TEXT -P fail.cmake: prints TEXT and fails, for a test that stands in for a
# part of the suite that could not be built.
message(FATAL_ERROR "${MESSAGE}")

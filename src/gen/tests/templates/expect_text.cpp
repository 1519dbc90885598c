// Compares only the first $length$ characters, so text after them is ignored.
EXPECT_EQ(0, strncmp($actual$, $expected$, $length$));

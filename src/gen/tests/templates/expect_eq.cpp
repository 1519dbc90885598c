// Compares one reported value with its expected C expression, as a single statement.
EXPECT_EQ($actual$, $expected$);

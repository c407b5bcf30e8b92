; an old output

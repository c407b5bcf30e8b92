; old 2

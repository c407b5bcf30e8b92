; old 0

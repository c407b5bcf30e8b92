; old, small letters

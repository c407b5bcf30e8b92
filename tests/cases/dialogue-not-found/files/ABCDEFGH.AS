; a source file for the dialogue

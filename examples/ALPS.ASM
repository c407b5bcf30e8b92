; ALPS.ASM: the cell statement of a cell in the Alps (N47E007B.DEM), no polygons;
; its tile is not among the examples, so a run on it stops.
        LWMCellID  LWMCELL0, 400, 120

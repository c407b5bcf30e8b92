        LWMFileHeader  768, 1, 0
        LWMCellID  LWMCELL0, 415, 120
        LWMDataAreaDrawPolygons  0, 0, 1, 31, 0
        LWMPoly3Ex  3, 1, 0,  3442, 0, 3698, 0
 
      LWMPoint3   256,   1,   8
      LWMPoint3   255,   1,   8
      LWMPoint3   128,   1,   0
 


        LWMDataAreaEnd


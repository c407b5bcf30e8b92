        LWMFileHeader  768, 1, 0
        LWMCellID  LWMCELL0, 400, 128
        LWMDataAreaDrawPolygons  0, 0, 1, 0, 0
        LWMPoly3Ex  2, 1, 0,  600, 0, 5383, 0
 
      LWMPoint3   1,   1,   0
      LWMPoint3   128,   128,   3
 


        LWMDataAreaEnd
        LWMDataAreaDrawPolygons  0, 0, 1, 31, 31
        LWMPoly3Ex  1, 1, 0,  600, 0, 5383, 0
 
      LWMPoint3   256,   256,   255
 


        LWMDataAreaEnd


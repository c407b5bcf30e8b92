        LWMPoly3  4, 1, 0,  0, 0, 0, 0
 
      LWMPoint3   1,   1,   0
      LWMPoint3   256,   1,   0
      LWMPoint3   1,   256,   0
      LWMPoint3   1,   7,   0
 


        LWMPoly3eX  2, 1, 0,  0, 0, 0, 0
 
      LWMPoint3   .5,   12.25,   0
      LWMPoint3  -3,   255,   0
 



